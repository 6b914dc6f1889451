// Test double of the privileged session: records each run, serves scripted results.
#pragma once

#include "HelperProtocol.h"
#include "PrivilegedRunner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>

namespace testsupport {

struct RecordedRun {
    QString tool;
    QStringList arguments;
    bool wantOutput = false;
    bool operator==(const RecordedRun &other) const = default;
};

// A recorded run as the root helper receives it, to check it against the helper's policy.
inline common::helperprotocol::Request helperRequest(const RecordedRun &run) {
    common::helperprotocol::Request request{run.wantOutput, run.tool.toStdString(), {}};
    for (const QString &argument : run.arguments)
        request.arguments.push_back(argument.toStdString());
    return request;
}

// Shared state, so a test keeps a handle on it after the runner took the backend.
struct FakeRunnerState {
    std::deque<bool> authorizeAnswers; // answers of authorize(), front first; then true
    QString authorizationFailure;      // what the backend tells after a refused authorize()
    int authorizeCalls = 0;
    QList<RecordedRun> runs;
    // Result per "tool arg1 arg2 ..." line, served in order; the last one repeats.
    std::map<QString, std::deque<common::RunResult>> scripted;
    // Called for every run before the result is served (for checks of files in between).
    std::function<void(const RecordedRun &)> onRun;

    static QString key(const QString &tool, const QStringList &arguments) {
        return (QStringList{tool} + arguments).join(QLatin1Char(' '));
    }
    // Scripts the result of a run; tool and arguments are matched exactly.
    void script(const QString &tool, const QStringList &arguments, common::RunResult result) {
        scripted[key(tool, arguments)].push_back(std::move(result));
    }
    void scriptOutput(const QString &tool, const QStringList &arguments, const QByteArray &out) {
        script(tool, arguments, common::RunResult::ran(0, out));
    }
    void scriptNotStarted(const QString &tool, const QStringList &arguments) {
        script(tool, arguments, common::RunResult::notStarted());
    }
    QStringList runLines() const {
        QStringList lines;
        for (const auto &run : runs)
            lines.append(key(run.tool, run.arguments));
        return lines;
    }
};

class FakeRunnerBackend : public common::PrivilegedBackend {
public:
    explicit FakeRunnerBackend(std::shared_ptr<FakeRunnerState> state)
        : m_state(std::move(state)) {}

    bool authorize() override {
        ++m_state->authorizeCalls;
        if (m_state->authorizeAnswers.empty())
            return true;
        const bool answer = m_state->authorizeAnswers.front();
        m_state->authorizeAnswers.pop_front();
        return answer;
    }

    QString authorizationFailure() const override { return m_state->authorizationFailure; }

    common::RunResult run(const QString &tool, const QStringList &arguments,
                          bool wantOutput) override {
        RecordedRun run{tool, arguments, wantOutput};
        m_state->runs.append(run);
        if (m_state->onRun)
            m_state->onRun(run);
        auto it = m_state->scripted.find(FakeRunnerState::key(tool, arguments));
        if (it == m_state->scripted.end() || it->second.empty())
            return common::RunResult::ran(0);
        auto result = it->second.front();
        if (it->second.size() > 1)
            it->second.pop_front();
        if (!wantOutput)
            result.output.clear();
        return result;
    }

private:
    std::shared_ptr<FakeRunnerState> m_state;
};

// A runner on a fake backend, and the state to script and inspect it.
struct FakeRunner {
    std::shared_ptr<FakeRunnerState> state = std::make_shared<FakeRunnerState>();
    std::unique_ptr<common::PrivilegedRunner> runner =
        std::make_unique<common::PrivilegedRunner>(std::make_unique<FakeRunnerBackend>(state));
};

} // namespace testsupport
