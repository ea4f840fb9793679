// A script that never ends, in both languages, through the script control:
// the calling thread handles its events while the call runs (a VBScript
// call runs on that thread itself), a call made from one of those events is
// refused as busy, a Stop ends the running call with its own error, and the
// control serves the next call as usual.
#include "platform/script/ScriptControl.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using platform::ScriptControl;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "test_script";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

struct Case
{
    const char *language;
    const char *code;
    const char *twice; // an expression giving 42
};

const Case kCases[] = {
    {"VBScript", "Function Spin()\r\n  Do While True\r\n  Loop\r\nEnd Function\r\n", "21*2"},
    {"JScript", "function Spin() {\r\n  while (true) {}\r\n}\r\n", "21*2"},
};

TEST(ScriptStop, AStopEndsAScriptThatNeverEndsWhileItsThreadLives)
{
    ensureApplication();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.language);
        ScriptControl host;
        ASSERT_TRUE(host.SetLanguage(c.language));
        ASSERT_TRUE(host.AddCode(c.code));

        int ticks = 0;
        int32_t nestedError = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // Events of the caller's thread arrive during the call.
            if (++ticks == 3) {
                platform::ScriptValue ignored;
                EXPECT_FALSE(host.Eval(c.twice, &ignored));
                nestedError = host.Error().Number;
                platform::InterruptRunningScripts();
            }
        });
        user.start(0);
        platform::ScriptValue result;
        EXPECT_FALSE(host.Run("Spin", {}, &result));
        user.stop();
        EXPECT_GE(ticks, 3);
        EXPECT_EQ(nestedError, platform::kScriptBusy);
        EXPECT_EQ(host.Error().Number, platform::kScriptStopped) << host.Error().Description;

        // The stop was for that call only.
        ASSERT_TRUE(host.Eval(c.twice, &result)) << host.Error().Description;
        EXPECT_EQ(result.integer(), 42);
    }
}

} // namespace
