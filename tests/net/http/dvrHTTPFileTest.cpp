/*
 * Checks that the file side of the server hands out only regular files reached inside the
 * fixture's html page directory. SetUp adds pages, a dot file, a secret one level above the pages,
 * and symlinks that either leave the directory or stay inside it. A table of targets, sent raw and
 * again through curl, fixes the status, body and headers of each answer. A 3 MiB file checks that
 * large bodies arrive whole.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/net/dvrHTTPServerFixture.h"

namespace {

// Every refused page gets exactly this body, and the cases compare it together with a matching
// content-length.
constexpr const char* pageNotFound = "Die Seite wurde nicht gefunden!\r\n";

// Pages, a hidden file, and a secret next to the page directory with links towards it.
class dvrHTTPFileTest : public dvrHTTPServerFixture {
protected:
    void SetUp() override {
        dvrHTTPServerFixture::SetUp();
        directory.write("html/index.html", "<html>index</html>");
        std::filesystem::create_directories(pages() + "/sub");
        directory.write("html/sub/page.txt", "sub page");
        directory.write("html/.hidden", "hidden");
        directory.write("secret.txt", "SECRET");
        // link and outside lead out of the page directory, to the secret and to the whole
        // temporary directory; inner stays inside and is served.
        std::filesystem::create_symlink("../secret.txt", pages() + "/link");
        std::filesystem::create_symlink(directory.path(), pages() + "/outside");
        std::filesystem::create_symlink("sub/page.txt", pages() + "/inner");
    }
};

struct FileCase {
    const char* target;
    int status;
    const char* body;
    const char* type;
};

TEST_F(dvrHTTPFileTest, PagesComeFromThePageDirectoryOnly) {
    // A query string is ignored and an encoded slash inside a name still finds sub/page.txt. Every
    // way out of the page directory gets the same 404 as a missing file: dots plain or
    // percent-encoded, backslashes, doubled slashes, outward links, and targets without a leading
    // slash or in absolute form. A directory and a dot file get it too.
    const FileCase cases[] = {
        {"/", 200, "<html>index</html>", "text/html; charset=utf-8"},
        {"/index.html?x=1", 200, "<html>index</html>", "text/html; charset=utf-8"},
        {"/sub/page.txt", 200, "sub page", "text/plain; charset=utf-8"},
        {"/sub%2Fpage.txt", 200, "sub page", "text/plain; charset=utf-8"},
        {"/inner", 200, "sub page", "text/plain; charset=utf-8"},
        {"/missing.html", 404, pageNotFound, nullptr},
        {"/sub", 404, pageNotFound, nullptr},
        {"/.hidden", 404, pageNotFound, nullptr},
        {"/_x", 404, pageNotFound, nullptr},
        {"/../secret.txt", 404, pageNotFound, nullptr},
        {"/%2e%2e/secret.txt", 404, pageNotFound, nullptr},
        {"/sub/../../secret.txt", 404, pageNotFound, nullptr},
        {"/sub/%2E%2E/%2e%2e/secret.txt", 404, pageNotFound, nullptr},
        {"/sub/..%2f..%2fsecret.txt", 404, pageNotFound, nullptr},
        {"/link", 404, pageNotFound, nullptr},
        {"/outside/secret.txt", 404, pageNotFound, nullptr},
        {"//etc/passwd", 404, pageNotFound, nullptr},
        {"/%2Fetc/passwd", 404, pageNotFound, nullptr},
        {"/sub//page.txt", 404, pageNotFound, nullptr},
        {"/sub\\..\\..\\secret.txt", 404, pageNotFound, nullptr},
        {"secret.txt", 404, pageNotFound, nullptr},
        {"http://127.0.0.1/secret.txt", 404, pageNotFound, nullptr},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.target);
        dvrHTTPExchange answer = dvrHTTPExchange::get(port, c.target);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        // Refusals carry the same server header and a content-length equal to the body read;
        // content-type is checked only for pages served.
        EXPECT_EQ(answer.headers["server"], "Mirdal DVR");
        EXPECT_EQ(answer.headers["content-length"], std::to_string(answer.body.size()));
        if (c.type) {
            EXPECT_EQ(answer.headers["content-type"], c.type);
        }
    }
}

TEST_F(dvrHTTPFileTest, CurlGetsPagesAndNoSecrets) {
    dvrHTTPExchange index = dvrHTTPExchange::curl(port, "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<html>index</html>");
    for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/.hidden", "/link"}) {
        // --path-as-is keeps curl from resolving the dot segments itself, so the server receives
        // the climbing target.
        dvrHTTPExchange answer = dvrHTTPExchange::curl(port, target, "--path-as-is");
        EXPECT_EQ(answer.status, 404) << target;
        EXPECT_EQ(answer.body.find("SECRET"), std::string::npos) << target;
    }
}

TEST_F(dvrHTTPFileTest, LargeFilesArriveWhole) {
    // 3 << 20 gives 3 MiB of a repeating alphabet, so a cut or reordered body would not compare
    // equal.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    directory.write("html/big.bin", big);
    dvrHTTPExchange answer = dvrHTTPExchange::get(port, "/big.bin");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers["content-length"], std::to_string(big.size()));
    EXPECT_TRUE(answer.body == big);
}

} // namespace
