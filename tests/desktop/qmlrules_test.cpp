#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A function declaration or a function expression: "function name(" or "function(".
const QRegularExpression &functionRule()
{
    static const QRegularExpression rule(QStringLiteral("\\bfunction\\s*(\\w+\\s*)?\\("));
    return rule;
}

} // namespace

// Views hold no logic: every decision lives in a C++ view model that Qt Test can reach. A QML
// file of the application that declares a JavaScript function or imports a script fails here.
TEST(QmlRulesTest, NoFunctionsAndNoScriptImportsInViews)
{
    const QString root = QStringLiteral(DATA_DIR "/../../..");
    const QRegularExpression &function = functionRule();
    const QRegularExpression script(QStringLiteral("^\\s*import\\s+\"[^\"]*\\.m?js\""),
                                    QRegularExpression::MultilineOption);
    int files = 0;
    for (const QString &folder : {QStringLiteral("desktop"), QStringLiteral("app")}) {
        QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            ++files;
            EXPECT_FALSE(function.match(text).hasMatch()) << path.toStdString() << " declares a function";
            EXPECT_FALSE(script.match(text).hasMatch()) << path.toStdString() << " imports a script";
        }
    }
    EXPECT_GT(files, 0);
}

TEST(QmlRulesTest, TheRulesCatchWhatTheyAreFor)
{
    const QRegularExpression &function = functionRule();
    EXPECT_TRUE(function.match(QStringLiteral("Item {\n    function save() {}\n}")).hasMatch());
    EXPECT_TRUE(function.match(QStringLiteral("onClicked: function() { x() }")).hasMatch());
    EXPECT_FALSE(function.match(QStringLiteral("text: \"the function of it\"")).hasMatch());
}
