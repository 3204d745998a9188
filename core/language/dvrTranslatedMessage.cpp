/*
 * Builds a message from a translated template by putting each value, in order, into the next
 * occurrence of a placeholder. When the translation holds too few placeholders, the untranslated
 * text is filled instead.
 */
#include "core/language/dvrTranslatedMessage.h"

#include <string_view>

#include "core/language/dvrTranslation.h"

namespace {

// Takes text by value, so a failed fill leaves out untouched. The search resumes after each
// inserted value, so a value that itself contains the placeholder is never replaced again. For
// example, "COM %d" with {"1"} gives "COM 1". Placeholders beyond the number of values stay as
// they are.
bool fill(std::string text, std::string_view placeholder, std::initializer_list<std::string> values,
          std::string& out) {
    std::size_t from = 0;
    for (const std::string& value : values) {
        std::size_t slot = text.find(placeholder, from);
        if (slot == std::string::npos)
            return false;
        text.replace(slot, placeholder.size(), value);
        from = slot + value.size();
    }
    out = std::move(text);
    return true;
}

} // namespace

std::string dvrTranslatedMessage::compose(const char* original, const char* placeholder,
                                          std::initializer_list<std::string> values) {
    std::string result;
    // Falls back to the original text only when the translation cannot take all values; if the
    // original cannot either, the result stays empty.
    if (!fill(dvrTranslation::translate(original), placeholder, values, result))
        fill(original, placeholder, values, result);
    return result;
}
