/*
 * Validates what a login dialog delivers. In login mode check looks up the typed login, compares
 * the scrambled typed password with the stored one, tests the user's rightKey_ value, then makes
 * the user current and logs the outcome. In new-user mode it applies length and character rules
 * before addUserLine builds the console command. Every failure goes through fail, which keeps the
 * message and raises the count behind waitAfterFailure.
 */
#include "core/users/dvrLoginChecker.h"

#include <optional>

#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"
#include "core/users/dvrLoginBackoff.h"
#include "core/users/dvrLoginPrompt.h"
#include "core/users/dvrPasswordScrambler.h"
#include "core/users/dvrUserList.h"

namespace {

// The dialog promises "2 to 30 letters".
constexpr std::size_t maximumNewLoginLength = 30;

// Both the wrapper and the reason are translated, so the "Error:" prefix follows the language too.
std::string errorMessage(const char* reason) {
    return dvrTranslatedMessage::compose("Error: %s", "%s", {dvrTranslation::translate(reason)});
}

// A typed text as it may appear in a log line.
std::string loggable(std::string_view text) {
    // The text is cut to the typed-length limit first and then flattened, so a logged login stays
    // on one log line.
    return dvrText::singleLine(dvrText::cut(text, dvrLoginChecker::maximumTypedLength));
}

// Blanks and control characters would split or end the command lines a login name and password
// travel in ("AddUser %s %s", "set user %s ...").
bool fitsOneField(std::string_view text) {
    // The unsigned comparison lets bytes of 0x80 and above through while refusing space and every
    // control byte.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return false;
    return true;
}

} // namespace

dvrLoginChecker::dvrLoginChecker(dvrUserList& users, std::string_view rightKey)
    : users_(users), mode_(Mode::login), rightKey_(dvrText::cut(rightKey, dvrSetting::maximumKeyLength)) {}

dvrLoginChecker::dvrLoginChecker(dvrUserList& users) : users_(users), mode_(Mode::newUser) {}

// Resets the per-attempt flags but not failures_, which keeps counting across attempts on the same
// checker.
bool dvrLoginChecker::check(std::string_view login, std::string_view password) {
    errorText_.clear();
    noRights_ = false;
    return mode_ == Mode::login ? checkLogin(login, password) : checkNewLogin(login, password);
}

bool dvrLoginChecker::checkNewUser(std::string_view login, std::string_view password,
                                   std::string_view confirmation) {
    if (!check(login, password))
        return false;
    // A mismatch also counts as a failure.
    if (password != confirmation)
        return fail(dvrTranslation::translate("Passwords do not match."));
    return true;
}

bool dvrLoginChecker::fail(std::string text) {
    errorText_ = std::move(text);
    ++failures_;
    return false;
}

bool dvrLoginChecker::checkLogin(std::string_view login, std::string_view password) {
    dvrUserList::UserPointer user;
    // Over-long input leaves user null, so it fails exactly like an unknown login. The lookup is
    // an exact, case-sensitive match.
    if (login.size() <= maximumTypedLength && password.size() <= maximumTypedLength)
        user = users_.findUser(login);
    // What was typed is always scrambled, also when it starts with "]": typing the stored form
    // must not log anybody in.
    std::optional<std::string> typed = dvrPasswordScrambler::scramble(password);
    // An unknown user, an unscramblable password and a wrong password all give one message, so the
    // dialog does not reveal which one failed.
    if (!user || !typed || user->password() != *typed) {
        std::string message =
            dvrTranslatedMessage::compose("Incorrect login (user %s)", "%s", {loggable(login)});
        logMessage("%s", message.c_str());
        return fail(errorMessage("Login failed! Please check your username and password."));
    }
    if (user->right(rightKey_) == 0) {
        std::string message = dvrTranslatedMessage::compose(
            "The user %s tried to access '%s' with no rights.", "%s", {user->login(), rightKey_});
        logMessage("%s", message.c_str());
        noRights_ = true;
        return fail(errorMessage("The user has no rights for this command."));
    }
    users_.setCurrentUser(user);
    std::string message = dvrTranslatedMessage::compose("User %s logged in.", "%s", {user->login()});
    logMessage("%s", message.c_str());
    return true;
}

bool dvrLoginChecker::checkNewLogin(std::string_view login, std::string_view password) {
    // The checks run in this order and only the first failing one is reported, so a duplicate
    // login is named before its length is judged.
    if (login.size() <= maximumTypedLength && users_.findUser(login))
        return fail(dvrTranslatedMessage::compose(
            "Error: %s", "%s",
            {dvrTranslatedMessage::compose("User `%s' already exists.", "%s", {loggable(login)})}));
    if (login.size() < minimumLoginLength)
        return fail(errorMessage("Login name is too short."));
    if (password.size() < minimumPasswordLength)
        return fail(errorMessage("Password is too short."));
    if (login.size() > maximumNewLoginLength)
        return fail(errorMessage("Login name is too long."));
    if (!fitsOneField(login))
        return fail(errorMessage("Login name may not contain spaces."));
    // The password is also refused when its scrambled form would exceed the scrambler's limit,
    // even below maximumTypedLength.
    if (password.size() > maximumTypedLength || !dvrPasswordScrambler::scramble(password))
        return fail(errorMessage("Password is too long."));
    if (!fitsOneField(password))
        return fail(errorMessage("Password may not contain spaces."));
    return true;
}

std::string dvrLoginChecker::failureText() const {
    return errorText_.empty() ? dvrTranslation::translate("Login incorrect.") : errorText_;
}

// Uses the cumulative count: the third failed login on one checker, and every later one, waits
// longestWait.
std::chrono::seconds dvrLoginChecker::waitAfterFailure() const {
    return mode_ == Mode::newUser ? std::chrono::seconds(0) : dvrLoginBackoff::waitAfter(failures_);
}

bool dvrLoginChecker::checkRight(dvrUserList& users, dvrLoginPrompt& prompt, std::string_view key) {
    if (users.hasRight(key))
        return true;
    // A temporary login-mode checker for key, living only for this one prompt.
    dvrLoginChecker checker(users, key);
    if (!prompt.runLogin(checker))
        return false;
    users.playSound("logon");
    return true;
}

std::string dvrLoginChecker::addUserLine(std::string_view login, std::string_view password) {
    // The fields are joined by single spaces, which relies on checkNewLogin having refused blanks
    // in both fields.
    std::string line = "AddUser ";
    line.append(login).append(" ").append(password);
    return line;
}
