/*
 * Turns a parsed dome console line into one call on a dome driver. Argument 1 picks the
 * sub-command, and the later arguments are read with decimal. Every line it does not handle is
 * logged through unhandled and reported as true, without a call to the driver.
 */
#include "ptz/dvrDomeCommand.h"

#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "core/console/dvrCommand.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"
#include "ptz/dvrDome.h"

namespace {

bool is(std::string_view word, std::string_view expected) {
    return dvrText::equalsIgnoringCase(word, expected);
}

bool unhandled(const dvrCommand& command) {
    std::string words;
    // Argument 0 is left out; the rest are joined with single spaces.
    for (int index = 1; index < command.argumentCount(); ++index) {
        if (index > 1)
            words += ' ';
        words += command.argument(static_cast<std::size_t>(index));
    }
    // The text is cut to 200 characters and put on one line before it is logged.
    words = dvrText::singleLine(dvrText::cut(words, 200));
    logVerbose("[DOME CONTROL] Unhandled dome command `%s'.", words.c_str());
    // An unhandled line still answers true.
    return true;
}

} // namespace

bool dvrDomeCommand::run(dvrDome& dome, const dvrCommand& command) {
    const std::string& sub = command.argument(1);
    const std::string& first = command.argument(2);
    auto number = [&](std::size_t index) { return decimal(command.argument(index)); };

    if (is(sub, "ptz")) {
        // The three numbers are arguments 2 to 4, so no sub-word comes between "ptz" and them.
        std::optional<int> pan = number(2), tilt = number(3), zoom = number(4);
        if (!pan || !tilt || !zoom)
            return unhandled(command);
        return dome.ptz(*pan, *tilt, *zoom);
    }
    if (is(sub, "preset")) {
        // The preset number comes after the store or goto word, at argument 3.
        std::optional<int> preset = number(3);
        if (is(first, "store") && preset)
            return dome.presetStore(*preset);
        if (is(first, "goto") && preset)
            return dome.presetGoto(*preset);
        return unhandled(command);
    }
    if (is(sub, "text")) {
        if (is(first, "clear"))
            return dome.textClear();
        std::optional<int> column = number(3);
        // The character is the first byte of the last argument.
        const std::string& character =
            command.argument(static_cast<std::size_t>(command.argumentCount() - 1));
        // At least five arguments are needed: the camera name, "text", "set", the column and the
        // character. With more arguments, the character comes from the last one.
        if (is(first, "set") && column && command.argumentCount() >= 5 && !character.empty())
            return dome.textSet(*column, static_cast<unsigned char>(character.front()));
        return unhandled(command);
    }
    if (is(sub, "focus")) {
        std::optional<int> direction = number(2);
        if (!direction)
            return unhandled(command);
        return dome.focus(*direction);
    }
    if (is(sub, "menu") || is(sub, "onoff"))
        return dome.special(dvrText::lowerCase(sub));
    return unhandled(command);
}

std::optional<int> dvrDomeCommand::decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        // A sign is stripped here because from_chars on an unsigned type would not take it; a
        // second sign, as in "--5", then fails the parse.
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    unsigned long long magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Any trailing text, as in "12a", gives no value; an out-of-range result still counts as a
    // number so it can saturate.
    if (end != text.data() + text.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    if (error == std::errc::result_out_of_range || magnitude > static_cast<unsigned long long>(INT_MAX))
        return negative ? INT_MIN : INT_MAX;
    int value = static_cast<int>(magnitude);
    return negative ? -value : value;
}
