// Helpers for the Journalviewer tests: entries as plain strings, texts as parsed data, a test
// run on each scan path.
#pragma once

#include "LogParser.h"
#include "ScanPaths.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace journalviewer {

// A path by its name in the tests' messages.
inline void PrintTo(ScanPath path, std::ostream *os) {
    *os << scanPathName(path);
}

} // namespace journalviewer

namespace journalviewer::testing {

struct Fields {
    std::string timestamp, level, component, message;
    bool operator==(const Fields &) const = default;
    friend void PrintTo(const Fields &f, std::ostream *os) {
        *os << '|' << f.timestamp << "| |" << f.level << "| |" << f.component << "| |" << f.message
            << '|';
    }
};

inline Fields toFields(const LogFields &f) {
    return {std::string(f.timestamp), std::string(f.level), std::string(f.component),
            std::string(f.message)};
}

inline LogText textOf(std::string_view bytes) {
    LogText text;
    EXPECT_TRUE(text.memory.reserve(bytes.size() + 1));
    if (!bytes.empty())
        std::memcpy(text.memory.data(), bytes.data(), bytes.size());
    text.size = bytes.size();
    return text;
}

inline std::vector<Fields> entriesOf(const LogData &data) {
    std::vector<Fields> out;
    for (std::size_t i = 0; i < data.size(); ++i)
        out.push_back(toFields(data.fields(i)));
    return out;
}

// Parses an in-memory text as a load does.
inline std::vector<Fields> parsed(std::string_view bytes) {
    LogData data;
    EXPECT_TRUE(data.parse(textOf(bytes)));
    return entriesOf(data);
}

// The entries by the plain rule: cut, trim, parse each line alone.
inline std::vector<Fields> reference(std::string_view text) {
    std::vector<Fields> out;
    cutLines(text, [&out](std::string_view line) {
        if (const auto f = parseLine(line))
            out.push_back(toFields(*f));
    });
    return out;
}

// A test run once on each scan path this build and processor have: the portable one
// everywhere, SSE2 and AVX2 on x86-64. Instantiate with ValuesIn(availableScanPaths()) and
// scanPathTestName.
class OnEachScanPath : public ::testing::TestWithParam<ScanPath> {
protected:
    void SetUp() override { useScanPath(GetParam()); }
    void TearDown() override { useScanPath(availableScanPaths().back()); }
};

inline std::string scanPathTestName(const ::testing::TestParamInfo<ScanPath> &info) {
    return scanPathName(info.param);
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace journalviewer::testing
