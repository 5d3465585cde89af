/*
 * Touches the database, network, parsing and text libraries with one small call each, enough to
 * prove that headers and binaries fit together without a server or a file.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <fmt/format.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <openssl/md5.h>
#include <openssl/opensslv.h>
#include <pcre2.h>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <zlib.h>
#include <libintl.h>

TEST(Dependencies, DataAndNetworkLibrariesLink) {
    // SQLite packs its version as major * 1000000 + minor * 1000 + patch, so 3.45.1 reads 3045001.
    EXPECT_GT(sqlite3_libversion_number(), 3000000);
    EXPECT_GT(PQlibVersion(), 0);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string("<a b=\"1\"/>"));
    EXPECT_EQ(nlohmann::json::parse("{\"x\":2}")["x"], 2);
    EXPECT_EQ(fmt::format("{:.3f}", 1.5), "1.500");
    EXPECT_NE(curl_version(), nullptr);
    EXPECT_NE(zlibVersion(), nullptr);
    EXPECT_NE(OpenSSL_version(OPENSSL_VERSION), nullptr);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("a+b"), PCRE2_ZERO_TERMINATED, 0, &error,
                                   &offset, nullptr);
    ASSERT_NE(re, nullptr);
    pcre2_code_free(re);
    httplib::Server server;
    EXPECT_FALSE(server.is_running());
    // A null argument asks for the current message domain without changing it.
    EXPECT_NE(textdomain(nullptr), nullptr);
}
