// The HTTP client's URL split, relocation rule and request lines, and the stored dialog fields.
#include "invitations/http_client.h"
#include "settings/program_settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vistrel;
using vistrel::testing::ReadBytes;
using vistrel::testing::ScriptedPrompts;
using vistrel::testing::TempDir;
using vistrel::testing::WriteBytes;

namespace {

TEST(HttpUrl, SplitsEveryPart) {
    THttpUrl url = ParseHttpUrl("http://anna:geheim@ecard.example.org:8080/cgi-bin/sendpostcard.pl?a=1&b=/x");
    EXPECT_EQ(url.scheme, "http");
    EXPECT_EQ(url.user, "anna");
    EXPECT_EQ(url.password, "geheim");
    EXPECT_EQ(url.host, "ecard.example.org");
    EXPECT_EQ(url.port, "8080");
    EXPECT_EQ(url.path, "/cgi-bin/sendpostcard.pl?a=1&b=/x");

    url = ParseHttpUrl("www.example.org");
    EXPECT_EQ(url.scheme, "http");
    EXPECT_EQ(url.host, "www.example.org");
    EXPECT_EQ(url.port, "80");
    EXPECT_EQ(url.path, "/");
    EXPECT_EQ(ParseHttpUrl("http://h?q=1").path, "/?q=1");
    EXPECT_EQ(ParseHttpUrl("http://h:/x").port, "80");
}

TEST(HttpUrl, Relocations) {
    THttpUrl current = ParseHttpUrl("http://a.example:81/cgi-bin/send.pl?x=1/2");
    THttpUrl absolute = Relocate(current, "http://b.example/danke.htm");
    EXPECT_EQ(absolute.host, "b.example");
    EXPECT_EQ(absolute.port, "80");
    EXPECT_EQ(absolute.path, "/danke.htm");
    THttpUrl rooted = Relocate(current, "/ok.htm?y");
    EXPECT_EQ(rooted.host, "a.example");
    EXPECT_EQ(rooted.port, "81");
    EXPECT_EQ(rooted.path, "/ok.htm?y");
    EXPECT_EQ(Relocate(current, "weiter.pl").path, "/cgi-bin/weiter.pl") << "the query's / is no folder";
    EXPECT_EQ(Relocate(ParseHttpUrl("http://a/"), "x").path, "/x");
    EXPECT_EQ(Relocate(current, "HTTP://C.example:9/").host, "C.example");
}

TEST(HttpRequest, ExactLines) {
    THttpUrl url = ParseHttpUrl("http://ecard.example.org:8080/cgi-bin/sendpostcard.pl?a=b");
    EXPECT_EQ(BuildGetRequest(url, "*/*", "Mozilla/3.0 (compatible)", false),
              "GET /cgi-bin/sendpostcard.pl?a=b HTTP/1.0\r\n"
              "Accept: */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible)\r\n"
              "Host: ecard.example.org\r\n"
              "\r\n");
    EXPECT_NE(BuildGetRequest(url, "*/*", "x", true).find("Pragma: no-cache\r\n\r\n"), std::string::npos);
}

TEST(HttpClient, BusyWhileARequestRuns) {
    THttpClient client;
    // A name, not an address: the look-up runs in the background, so the request is still pending.
    client.URL = "http://localhost:9/";
    client.GetASync();
    EXPECT_NE(client.State(), httpReady);
    try {
        client.GetASync();
        FAIL() << "a second request started";
    } catch (const EHttpException& error) {
        EXPECT_STREQ(error.what(), "HTTP component is busy");
    }
    client.Abort();
    EXPECT_EQ(client.State(), httpReady);
}

TEST(InviteFields, StoredUnderTheirKeysAndReadBack) {
    TempDir dir;
    ScriptedPrompts prompts;
    TProgramSettings settings(TProgramFolders::For(dir.path()), prompts);
    TInviteFormFields fields;
    fields.edSender = "Anna";
    fields.edText = {"Hallo", "", "Tschau"};
    fields.edUrl = "http://www.example.org/alben/";
    fields.lbAddresses = {"a@b.de", "c@d.de"};
    fields.ServiceHost = "ecard.example.org:8080";
    ASSERT_TRUE(settings.SaveInviteFields(fields));
    std::string ini = ReadBytes(settings.Folders().SettingsFile());
    for (const char* line :
         {"[TInviteForm]\r\n", "edSender_Text=Anna\r\n", "edUrl_Text=http://www.example.org/alben/\r\n",
          "ServiceHost_Text=ecard.example.org:8080\r\n", "[TInviteForm.edText_Lines]\r\nCount=3\r\n",
          "Item2=Tschau\r\n", "[TInviteForm.lbAddresses_Items]\r\nCount=2\r\nItem0=a@b.de\r\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    TInviteFormFields back = settings.LoadInviteFields();
    EXPECT_EQ(back.edSender, fields.edSender);
    EXPECT_EQ(back.edText, fields.edText);
    EXPECT_EQ(back.edUrl, fields.edUrl);
    EXPECT_EQ(back.lbAddresses, fields.lbAddresses);
    EXPECT_EQ(back.ServiceHost, fields.ServiceHost);

    // An empty list removes its section; nothing of the other sections is touched.
    fields.lbAddresses.clear();
    ASSERT_TRUE(settings.SaveInviteFields(fields));
    EXPECT_EQ(ReadBytes(settings.Folders().SettingsFile()).find("lbAddresses_Items"), std::string::npos);
    EXPECT_TRUE(settings.LoadInviteFields().lbAddresses.empty());
}

} // namespace
