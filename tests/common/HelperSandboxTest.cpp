// The real helper and real tools on the fixed paths, inside the sandbox: output of many
// frames arrives whole and in the runner's chunks, and exit statuses pass through.
#include "AdminPaths.h"
#include "FileSupport.h"
#include "HelperBackend.h"
#include "PrivilegedRunner.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace paths = common::paths;

namespace {

const QString kHelper = QStringLiteral(TARNWICK_TEST_HELPER_PATH);
const QString kCat = QLatin1String(paths::kToolCat);
const QString kUsers = QLatin1String(paths::kUsersConf);
const QString kAliases = QLatin1String(paths::kAliasesConf);

class HelperInSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0U) << "sandbox tests run as root";
        QFile::remove(kUsers);
        QFile::remove(kAliases);
        ASSERT_TRUE(m_runner.createAuthorization().done());
    }
    void TearDown() override {
        QFile::remove(kUsers);
        QFile::remove(kAliases);
    }

    common::PrivilegedRunner m_runner{
        std::make_unique<common::HelperBackend>(kHelper, common::ElevationMethod::Direct)};
};

TEST_F(HelperInSandbox, LongOutputArrivesWholeAndInChunks) {
    // Several protocol frames' worth, with long lines, NUL bytes and no final line feed.
    QByteArray contents;
    for (int i = 0; i < 3000; ++i)
        contents += "user" + QByteArray::number(i) + " pass\n";
    contents += QByteArray(20000, 'L') + '\n' + QByteArray("a\0b\n", 4) + "last";
    testsupport::writeBytes(kUsers, contents);

    std::vector<QByteArray> chunks;
    const common::RunResult lines = m_runner.runPrivilegedLines(
        kCat, {kUsers}, [&chunks](const QByteArray &c) { chunks.push_back(c); });
    ASSERT_TRUE(lines.started());
    EXPECT_EQ(chunks, common::splitOutputChunks(contents));
    EXPECT_EQ(lines.exitStatus, 0);

    const common::RunResult captured = m_runner.runPrivilegedCapture(kCat, {kUsers});
    ASSERT_TRUE(captured.started());
    // The NUL ends its chunk's text: the rest of that line, line feed included, is lost.
    QByteArray expectedBytes = contents;
    expectedBytes.replace(QByteArray("a\0b\n", 4), "a");
    EXPECT_EQ(captured.text(), QString::fromLatin1(expectedBytes));
}

TEST_F(HelperInSandbox, ExitStatusesPassThroughAndDiscardModeReadsNothing) {
    const common::RunResult absent = m_runner.runPrivilegedCapture(kCat, {kAliases});
    ASSERT_TRUE(absent.started());
    EXPECT_EQ(absent.exitStatus, 1) << "cat of an absent file started and failed";
    EXPECT_EQ(absent.text(), QString());

    testsupport::writeBytes(kAliases, "a b\n");
    const common::RunResult exists =
        m_runner.runPrivileged(QLatin1String(paths::kToolTest), {QStringLiteral("-e"), kAliases});
    EXPECT_TRUE(exists.started());
    EXPECT_EQ(exists.exitStatus, 0);
    const common::RunResult discarded = m_runner.runPrivileged(kCat, {kAliases});
    EXPECT_TRUE(discarded.started());
    EXPECT_EQ(discarded.exitStatus, 0);
    EXPECT_TRUE(discarded.output.isEmpty());
    const common::RunResult refused = m_runner.runPrivileged(QStringLiteral("/bin/sh"), {});
    EXPECT_FALSE(refused.started()) << "a refused run is not started";
    EXPECT_EQ(refused.exitStatus, -1);
}

} // namespace
