// libFuzzer target for the parser of "quorvane run" scripts. Any text must be parsed or refused
// with a "line N: ..." error, without a crash, a leak, undue time or undefined behaviour. Each
// step parsed, read again from its own line, is the same step.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/Script.h"
#include "foundation/fuzz/FuzzSupport.h"

std::vector<std::string> fuzzSeeds()
{
    return {
        "login\nlaunch\ntap \"登录\"\ntype \"a\\\"b\\\\c\\n\"\npick 3 1\nalert \"确定\"\n",
        "clock 2015-06-01 08:30\nwait 2.5\nexpect \"经期\"\nexpect-not \"x\"\npng home\n",
        "tap-at 160 240 2\nback\nphoto \"tour_photo\"\nlatest-version \"9.0\"\n",
        "server-error \"/user/login/\"\nrotate landscape-left\n",
        "default reminder_on 1\ndefault name \"text\"\nopen HelpViewController\n",
        "  # a comment\n\nopen HomeViewController option 2\n",
        "long-press \"我\"\nlong-press-at 10 20\nhold \"按住说话\" 2 held\ndrag 1 2 3 4 pulled\n",
        "offline\nonline\nserver-clock-wrong\nserver-reply \"/a/\" \"{\\\"status\\\":3}\"\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::bytesOf(data, size);
    std::string error;
    auto script = Script::parse(text, error);
    if (!script) {
        fuzz::check(error.rfind("line ", 0) == 0);
        return 0;
    }
    for (const Script::Step& step : script->steps()) {
        fuzz::check(step.line >= 1);
        std::string again;
        auto alone = Script::parse(step.source, again);
        fuzz::check(alone && alone->steps().size() == 1);
        const Script::Step& same = alone->steps().front();
        fuzz::check(same.kind == step.kind && same.text == step.text &&
                    same.option == step.option && same.numbers == step.numbers);
    }
    return 0;
}
