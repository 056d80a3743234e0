#include "download/failure_class.h"
#include "download/http_client.h"
#include "download/tile_client_settings.h"
#include "support/loopback_http_server.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {
using Lines = std::vector<std::string>;

class HttpClientTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeHttp(); }

    HttpResult GetOne(const ScriptedReply& reply, const HttpClientSettings& settings = TileClientSettings())
    {
        server.Script({reply});
        HttpClient client(settings);
        return client.Get(server.BaseUrl() + QStringLiteral("/4/8/5.png"));
    }

    LoopbackHttpServer server;
};
}

TEST_F(HttpClientTest, DirectRequestHeadArrivesInTheProfileOrderWithAnEmptyCookieLine)
{
    const HttpResult result = GetOne(ScriptedReply::Ok("PNG body"));

    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(result.Body, QByteArray("PNG body"));
    ASSERT_EQ(server.RequestCount(), 1);
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.Port());
    EXPECT_EQ(HeadLines(server.RequestHeads().at(0)),
        Lines({"GET /4/8/5.png HTTP/1.1", host.toStdString(), "Accept: text/html, */*",
            "Referer: http://www.openstreetmap.org/",
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "Connection: Keep_Alive",
            "Cookie:"}));
}

TEST_F(HttpClientTest, CookieTextIsSentAsGiven)
{
    HttpClientSettings settings = TileClientSettings();
    settings.ExtraHeaderLines = {QStringLiteral("Cookie: _osm_session=abc; theme=dark")};
    ASSERT_TRUE(GetOne(ScriptedReply::Ok("x"), settings).Ok);
    EXPECT_EQ(HeadLines(server.RequestHeads().at(0)).back(), "Cookie: _osm_session=abc; theme=dark");
}

TEST_F(HttpClientTest, ThroughAProxyTheFullAddressAndOurOwnBasicAuthorisationLineAreSent)
{
    HttpClientSettings settings = TileClientSettings();
    settings.ProxyHost = QStringLiteral("127.0.0.1");
    settings.ProxyPort = server.Port();
    settings.ProxyUsername = QStringLiteral("Aladdin");
    settings.ProxyPassword = QStringLiteral("open sesame");
    server.Script({ScriptedReply::Ok("via proxy")});
    HttpClient client(settings);

    const HttpResult result = client.Get(QStringLiteral("http://tile.example.invalid/4/8/5.png"));

    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(result.Body, QByteArray("via proxy"));
    EXPECT_EQ(HeadLines(server.RequestHeads().at(0)),
        Lines({"GET http://tile.example.invalid/4/8/5.png HTTP/1.1", "Host: tile.example.invalid",
            "Accept: text/html, */*", "Referer: http://www.openstreetmap.org/",
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "Connection: Keep_Alive",
            "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Cookie:"}));
}

TEST_F(HttpClientTest, AnHttpsAddressThroughAProxyGivesTheCredentialsToTheProxyOnly)
{
    HttpClientSettings settings = TileClientSettings();
    settings.ProxyHost = QStringLiteral("127.0.0.1");
    settings.ProxyPort = server.Port();
    settings.ProxyUsername = QStringLiteral("Aladdin");
    settings.ProxyPassword = QStringLiteral("open sesame");
    server.Script({ScriptedReply::Status("HTTP/1.1 407 Proxy Authentication Required")});
    HttpClient client(settings);

    const HttpResult result = client.Get(QStringLiteral("https://tile.example.invalid/4/8/5.png"));

    // The proxy refused the tunnel: its status line, not a reset.
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.FailureText, QStringLiteral("HTTP/1.1 407 Proxy Authentication Required"));
    const Lines head = HeadLines(server.RequestHeads().at(0));
    EXPECT_EQ(head.at(0), "CONNECT tile.example.invalid:443 HTTP/1.1");
    EXPECT_NE(std::find(head.begin(), head.end(), "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="),
        head.end());
    for (const std::string& line : head)
        EXPECT_FALSE(line.starts_with("Referer") || line.starts_with("Cookie")) << line;
}

TEST_F(HttpClientTest, ProxyWithoutUserNameSendsNoAuthorisationWhateverThePassword)
{
    HttpClientSettings settings = TileClientSettings();
    settings.ProxyHost = QStringLiteral("127.0.0.1");
    settings.ProxyPort = server.Port();
    settings.ProxyPassword = QStringLiteral("secret");
    HttpClient client(settings);
    ASSERT_TRUE(client.Get(QStringLiteral("http://tile.example.invalid/1/0/0.png")).Ok);
    for (const std::string& line : HeadLines(server.RequestHeads().at(0)))
        EXPECT_FALSE(line.starts_with("Proxy-")) << line;
}

TEST_F(HttpClientTest, OneConnectionServesManyRequestsAndReopensOnlyWhenTheServerEndedIt)
{
    server.Script({ScriptedReply::Ok("1"), ScriptedReply::Status("HTTP/1.1 404 Not Found"), ScriptedReply::Ok("3"),
        ScriptedReply::Http10("4"), ScriptedReply::Ok("5"), ScriptedReply::ConnectionClose("6"),
        ScriptedReply::Ok("7"), ScriptedReply::Ok("8")});
    HttpClient client(TileClientSettings());
    QByteArray bodies;
    for (int i = 0; i < 8; ++i)
        bodies += client.Get(server.BaseUrl() + QStringLiteral("/t.png")).Body;

    EXPECT_EQ(bodies, QByteArray("1345678"));
    // Opened for 1, after the HTTP/1.0 reply 4 and after the "close" reply 6.
    EXPECT_EQ(server.ConnectionsAccepted(), 3);
    EXPECT_EQ(client.ConnectionsOpened(), 3);
    for (const QByteArray& head : server.RequestHeads())
        EXPECT_TRUE(head.startsWith("GET /t.png HTTP/1.1\r\n"));
}

TEST_F(HttpClientTest, AnyStatusOutsideTwoHundredFailsWithTheStatusLineAsReceived)
{
    const char* statusLines[] = {"HTTP/1.1 302 Found", "HTTP/1.1 403", "HTTP/1.1 404 Not Found",
        "HTTP/1.1 400 Bad Request", "HTTP/1.1 500  Internal  Error"};
    for (const char* statusLine : statusLines) {
        const HttpResult result = GetOne(ScriptedReply::Raw(QByteArray(statusLine)
                + "\r\nLocation: http://elsewhere.invalid/\r\nContent-Length: 2\r\n\r\nno",
            false));
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.FailureText, QString::fromLatin1(statusLine));
    }
    EXPECT_EQ(server.RequestCount(), 5);  // the redirect was not followed
}

TEST_F(HttpClientTest, AnOptionLibcurlRefusesFailsTheClientOrTheTransferInWords)
{
    // libcurl takes no text option longer than 8,000,000 bytes.
    const QString tooLong(8'000'001, u'a');
    const QString refusedText = QStringLiteral("A libcurl function was given a bad argument");
    HttpClientSettings settings = TileClientSettings();
    settings.ProxyHost = tooLong;
    HttpClient unready(settings);
    EXPECT_EQ(unready.SetupProblem(), "libcurl refused the option CURLOPT_PROXY: " + refusedText);
    const HttpResult none = unready.Get(server.BaseUrl() + QStringLiteral("/t.png"));
    EXPECT_FALSE(none.Ok);
    EXPECT_EQ(none.FailureText, "The HTTP client cannot be set up: " + unready.SetupProblem());

    server.Script({ScriptedReply::Ok("1"), ScriptedReply::Ok("2")});
    HttpClient client(TileClientSettings());
    EXPECT_EQ(client.SetupProblem(), QString());
    ASSERT_TRUE(client.Get(server.BaseUrl() + QStringLiteral("/1.png")).Ok);
    // A refused address must not leave the last one in place to be fetched again.
    const HttpResult longAddress = client.Get(server.BaseUrl() + u'/' + tooLong);
    EXPECT_FALSE(longAddress.Ok);
    EXPECT_EQ(longAddress.FailureText, "libcurl refused the option CURLOPT_URL: " + refusedText);
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(client.Get(server.BaseUrl() + QStringLiteral("/2.png")).Body, QByteArray("2"));
}

TEST_F(HttpClientTest, AnyTwoHundredStatusSucceeds)
{
    const HttpResult result = GetOne(ScriptedReply::Status("HTTP/1.1 203 Non-Authoritative", "<html>"));
    EXPECT_TRUE(result.Ok);
    EXPECT_EQ(result.Body, QByteArray("<html>"));
}

TEST_F(HttpClientTest, TransportFailuresCarryTheWindowsSocketTexts)
{
    EXPECT_EQ(GetOne(ScriptedReply::Reset()).FailureText,
        QStringLiteral("Socket Error # 10054\r\nConnection reset by peer."));
    EXPECT_EQ(GetOne(ScriptedReply::CloseBeforeReply()).FailureText, QStringLiteral("Connection Closed Gracefully."));
    EXPECT_EQ(GetOne(ScriptedReply::CloseMidBody(1000, 10)).FailureText,
        QStringLiteral("Connection Closed Gracefully."));
    EXPECT_EQ(GetOne(ScriptedReply::Raw("HTTP/1.1 200 OK\r\nContent-Le", true)).FailureText,
        QStringLiteral("Connection Closed Gracefully."));

    HttpClient client(TileClientSettings());
    const HttpResult refused = client.Get(
        QStringLiteral("http://127.0.0.1:") + QString::number(LoopbackHttpServer::UnusedPort()) + "/1/0/0.png");
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.FailureText, QStringLiteral("Socket Error # 10061\r\nConnection refused."));
}

TEST_F(HttpClientTest, AReplyThatStallsEndsAsATimeOut)
{
    const HttpResult result = GetOne(ScriptedReply::Stall());
    EXPECT_EQ(result.FailureText, QStringLiteral("Socket Error # 10060\r\nConnection timed out."));
}

TEST_F(HttpClientTest, AReplyThatTricklesEndsAsATimeOutAtTheOverallDeadline)
{
    HttpClientSettings settings = TileClientSettings();
    settings.OverallTimeoutMs = 1500;
    // Ten bytes a second for four seconds: never a stall.
    const HttpResult result = GetOne(ScriptedReply::Trickle(40, 100), settings);
    EXPECT_EQ(result.FailureText, QStringLiteral("Socket Error # 10060\r\nConnection timed out."));
}

// libcurl refuses such replies with errors that carry no socket error:
// they are ordinary failures, not a reset that would be retried at once.
TEST_F(HttpClientTest, HeadersTooLargeAreAnOrdinaryFailureWithTheLibrarysMessage)
{
    QByteArray manyLines = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 4096; ++i)
        manyLines += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(60, 'f') + "\r\n";
    const QByteArray oneLongLine = "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(200 * 1024, 'f') + "\r\n";
    for (const QByteArray& head : {manyLines, oneLongLine}) {
        // A reset earlier on the same client must not lend its error number.
        server.Script({ScriptedReply::Reset(), ScriptedReply::Raw(head + "Content-Length: 4\r\n\r\ntile", true)});
        HttpClient client(TileClientSettings());
        EXPECT_EQ(client.Get(server.BaseUrl() + "/a").FailureText,
            QStringLiteral("Socket Error # 10054\r\nConnection reset by peer."));
        const HttpResult result = client.Get(server.BaseUrl() + "/b");
        EXPECT_FALSE(result.Ok);
        ASSERT_TRUE(result.FailureText.has_value());
        EXPECT_FALSE(result.FailureText->contains(QStringLiteral("Socket Error"))) << result.FailureText->toStdString();
        EXPECT_EQ(ClassifyFailure(result.FailureText), FailureClass::OtherFailure);
    }
}

TEST_F(HttpClientTest, ABodyOverTheLimitIsRefusedWhetherAnnouncedOrNot)
{
    const QByteArray announced = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(16 * 1024 * 1024 + 1)
        + "\r\n\r\n";
    const HttpResult big = GetOne(ScriptedReply::Raw(announced, true));
    EXPECT_FALSE(big.Ok);
    EXPECT_EQ(big.FailureText, QStringLiteral("The reply body is larger than 16 MiB and was refused."));

    HttpClientSettings small = TileClientSettings();
    small.MaxBodyBytes = 1024 * 1024;
    const QByteArray chunk(700 * 1024, 'c');
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        + QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n" + QByteArray::number(chunk.size(), 16)
        + "\r\n" + chunk + "\r\n0\r\n\r\n";
    const HttpResult unannounced = GetOne(ScriptedReply::Raw(chunked, false), small);
    EXPECT_FALSE(unannounced.Ok);
    EXPECT_EQ(unannounced.FailureText, QStringLiteral("The reply body is larger than 1 MiB and was refused."));
}

TEST_F(HttpClientTest, AnAbortCheckEndsATransferAsAFailure)
{
    server.Script({ScriptedReply::Stall()});
    HttpClientSettings settings = TileClientSettings();
    settings.StallTimeoutMs = 30000;
    HttpClient client(settings);
    client.SetAbortCheck([] { return true; });
    const HttpResult result = client.Get(server.BaseUrl() + QStringLiteral("/1/0/0.png"));
    EXPECT_FALSE(result.Ok);
    ASSERT_TRUE(result.FailureText.has_value());
    EXPECT_FALSE(result.FailureText->contains(QStringLiteral("Socket Error")));
}

TEST_F(HttpClientTest, RequestLinesGoWithOneRequestOnlyAndTheReplyHeadComesBack)
{
    server.Script({ScriptedReply::Raw("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\nCache-Control: max-age=60\r\n\r\n",
                       false),
        ScriptedReply::Ok("x")});
    HttpClient client(TileClientSettings());

    const HttpResult revalidated = client.Get(server.BaseUrl() + QStringLiteral("/t.png"),
        {QStringLiteral("If-None-Match: \"v1\"")});
    const HttpResult plain = client.Get(server.BaseUrl() + QStringLiteral("/t.png"));

    EXPECT_FALSE(revalidated.Ok);
    EXPECT_EQ(revalidated.StatusCode, 304);
    EXPECT_EQ(revalidated.HeaderLines, QList<QByteArray>({"ETag: \"v1\"", "Cache-Control: max-age=60"}));
    EXPECT_EQ(plain.StatusCode, 200);
    ASSERT_EQ(server.RequestCount(), 2);
    EXPECT_EQ(HeadLines(server.RequestHeads().at(0)).back(), "If-None-Match: \"v1\"");
    EXPECT_EQ(HeadLines(server.RequestHeads().at(1)).back(), "Cookie:");
}
