// Every kept input of every fuzz target still holds the target's properties.
#include "FuzzChecks.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class FuzzRegressionTest : public ::testing::TestWithParam<fuzzchecks::Target> {};

TEST_P(FuzzRegressionTest, KeptInputsHoldTheProperties) {
    const fuzzchecks::Target target = GetParam();
    const QDir folder(QStringLiteral(TARNWICK_FUZZ_INPUTS_DIR) + u'/' +
                      QString::fromLatin1(target.name));
    // Only regular files are taken, sorted by name, so the inputs are checked and reported in the
    // same order on every run.
    const QStringList inputs = folder.entryList(QDir::Files, QDir::Name);
    // An empty or missing folder fails the target instead of letting it pass with nothing checked.
    ASSERT_FALSE(inputs.isEmpty()) << "no kept inputs in " << folder.path().toStdString();
    for (const QString &name : inputs) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray bytes = file.readAll();
        // An empty result means the input still holds the properties; any other text is reported
        // with the file's name.
        EXPECT_EQ(target.check({bytes.constData(), static_cast<std::size_t>(bytes.size())}), "")
            << name.toStdString();
    }
}

// Each instance is named after its target, so the names must be unique.
INSTANTIATE_TEST_SUITE_P(AllTargets, FuzzRegressionTest, ::testing::ValuesIn(fuzzchecks::kTargets),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
