// Parses and runs arbitrary text as VBScript with a short time limit; then
// calls a procedure by name, as hosts do after loading code.
#include "platform/script/VbScriptEngine.h"

#include <QCoreApplication>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const std::string code(reinterpret_cast<const char *>(data), size);
    platform::VbScriptEngine engine;
    platform::ScriptError error;
    platform::ScriptValue value;
    constexpr int32_t kLimit = 100; // [ms]
    engine.execute(code, kLimit, error);
    engine.run("Main", {}, kLimit, value, error);
    engine.eval(code, kLimit, value, error);
    return 0;
}
