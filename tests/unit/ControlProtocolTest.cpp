#include "core/CommandExchange.h"
#include "core/EventLog.h"
#include "core/PeerAllowList.h"
#include "core/PrimaryListener.h"
#include "core/ProtocolMessages.h"
#include "core/SecondaryListener.h"
#include "core/SetTimeSender.h"
#include "core/StartSyncSender.h"
#include "core/SyncResultSender.h"
#include "tests/unit/ProfileTempDir.h"
#include "tests/unit/ProtocolPeers.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>

#include <gtest/gtest.h>

using namespace ProtocolPeers;

namespace {

constexpr const char* kLoopback = "127.0.0.1";
const std::string kTimeSynchronized =
    "Successfully synchronized the system-time with the primary server.";

// 5 March 2004, 07:08:09 UTC.
constexpr std::time_t kMarch2004 = 1078470489;

std::string Fields(const std::tm& utc)
{
    return std::to_string(utc.tm_mday) + "." + std::to_string(utc.tm_mon + 1) + "." +
           std::to_string(utc.tm_year + 1900) + " " + std::to_string(utc.tm_hour) + ":" +
           std::to_string(utc.tm_min) + ":" + std::to_string(utc.tm_sec);
}

CPeerAllowList Allowed(std::string_view entries)
{
    CPeerAllowList allowed;
    allowed.AddEntries(entries);
    return allowed;
}

// True while the listener keeps fd open: nothing has arrived and the connection is not closed.
bool StillOpen(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 0;
}

// ZEZODI_WINDIR set to a directory while a call runs.
class CWindowsDirectory
{
public:
    explicit CWindowsDirectory(const CProfileTempDir& dir) : m_dir{dir.Path().string()} {}

    template <typename Function> auto Call(Function function) const
    {
        const char* old = std::getenv("ZEZODI_WINDIR");
        const std::optional<std::string> saved =
            old != nullptr ? std::optional<std::string>{old} : std::nullopt;
        setenv("ZEZODI_WINDIR", m_dir.c_str(), 1);
        auto result = function();
        if (saved) {
            setenv("ZEZODI_WINDIR", saved->c_str(), 1);
        } else {
            unsetenv("ZEZODI_WINDIR");
        }
        return result;
    }

private:
    std::string m_dir;
};

// The primary's report target: records the lines.
class CReportRecorder : public CSyncResultSink
{
public:
    void AddSyncResultLine(const std::string& text) override { lines.Add(text); }
    void RecordSyncResult(const SClientReport& report) override { addresses.Add(report.address); }

    CTextQueue lines;
    CTextQueue addresses;
};

// A secondary listener on a free port whose clock setter only records.
class SecondaryListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_port = FreePort();
        m_listener = std::make_unique<CSecondaryListener>("SECONDARY", m_port, &m_window,
                                                          [this](const std::tm& utc) {
                                                              m_clock.Add(Fields(utc));
                                                              return 0;
                                                          });
        m_listener->SetReceiveTimeout(20);
        m_listener->SetLogDirectory(m_log.Path().string());
        m_listener->SetAllowedPrimaries(CPeerAllowList::Open());
        ASSERT_TRUE(m_listener->Start());
    }
    void TearDown() override { m_listener.reset(); }

    std::string Log() const { return CProfileTempDir::Get(m_log.File("zezodi.log")); }

    std::optional<std::string> Send(std::string_view text)
    {
        return Exchange(m_port, WithZero(text));
    }

    // Sends text until it is acknowledged, at most twenty times.
    std::optional<std::string> SendUntilAcknowledged(std::string_view text)
    {
        std::optional<std::string> reply = Send(text);
        for (int attempt = 1; attempt < 20 && reply == ""; ++attempt) {
            reply = Send(text);
        }
        return reply;
    }

    int StartSync(CStartSyncSender& sender)
    {
        return UntilNotRefused([&] { return sender.SendStartSync("client", kLoopback); },
                               CStartSyncSender::kConnectFailed);
    }

    int m_port = -1;
    CProfileTempDir m_log;
    CWindowRecorder m_window;
    CTextQueue m_clock;
    std::unique_ptr<CSecondaryListener> m_listener;
};

TEST(ProtocolMessagesTest, Messages_AreTheKeywordAndCrSeparatedFields)
{
    EXPECT_EQ(CProtocolMessages::StartSync("PRIM", "10.0.0.1"), "start_sync\rPRIM\r10.0.0.1");
    EXPECT_EQ(CProtocolMessages::SyncResult("SEC", -1), "sync_result\rSEC\r-1");
    EXPECT_EQ(CProtocolMessages::Ack("SEC"), "ack\rSEC");
    std::tm utc{};
    gmtime_r(&kMarch2004, &utc);
    EXPECT_EQ(CProtocolMessages::SetTime(utc), "set_time\r5\r3\r2004\r7\r8\r9");
}

TEST(ProtocolMessagesTest, SyncResult_DetailsFollowTheNameAndCodeAsKeyValueFields)
{
    SRunOutcome outcome{.stamp = "65A0B1C2", .identical = 3, .synchronised = 2, .failed = 1};
    EXPECT_EQ(CProtocolMessages::SyncResult("SEC", 1, &outcome),
              "sync_result\rSEC\r1\rstamp=65A0B1C2\ridentical=3\rsynchronised=2\rfailed=1");
    outcome.stamp.clear();
    EXPECT_EQ(CProtocolMessages::SyncResult("SEC", -1, &outcome),
              "sync_result\rSEC\r-1\ridentical=3\rsynchronised=2\rfailed=1");
    const SRunOutcome largest{.stamp = std::string(64, 'F'),
                              .identical = std::numeric_limits<int>::max(),
                              .synchronised = std::numeric_limits<int>::max(),
                              .failed = std::numeric_limits<int>::max()};
    EXPECT_LT(CProtocolMessages::SyncResult(std::string(79, 'n'), -1, &largest).size(),
              CProtocolMessages::kCommandBufferSize / 2);
}

TEST(ProtocolMessagesTest, ParseSyncResult_NameCodeAndOnlyValidDetails)
{
    struct SCase
    {
        const char* text;
        bool parsed;
        int code;
        bool detailed;
        std::string stamp;
        int identical;
    };
    const std::vector<SCase> cases{
        {"sync_result\rSEC\r1", true, 1, false, "", 0},
        {"sync_result\rSEC\r-1\rstamp=AB\ridentical=3\rsynchronised=2\rfailed=1", true, -1, true,
         "AB", 3},
        {"sync_result\nSEC\n1\nidentical=4\nsynchronised=2\nfailed=0\nbytes=9\nnew", true, 1, true,
         "", 4},
        {"sync_result\rSEC\r1\ridentical=x\rsynchronised=2\rfailed=1", true, 1, false, "", 0},
        {"sync_result\rSEC\r1\ridentical=-3\rsynchronised=2\rfailed=1", true, 1, false, "", 0},
        {"sync_result\rSEC\r1\ridentical=3\rsynchronised=2", true, 1, false, "", 0},
        {"sync_result\rSEC\r1\rstamp=\ridentical=3\rsynchronised=2\rfailed=1", true, 1, false, "",
         0},
        {"sync_result\rSEC\rx\ridentical=3\rsynchronised=2\rfailed=1", true, 0, true, "", 3},
        {"sync_result\rSEC", false, 0, false, "", 0},
        {"SYNC_RESULT\rSEC\r1", false, 0, false, "", 0},
    };
    for (const SCase& c : cases) {
        SClientReport report;
        EXPECT_EQ(CProtocolMessages::ParseSyncResult(CProtocolMessages::Tokenise(c.text), report),
                  c.parsed)
            << c.text;
        EXPECT_EQ(report.name, c.parsed ? "SEC" : "") << c.text;
        EXPECT_EQ(report.outcome.code, c.code) << c.text;
        EXPECT_EQ(report.detailed, c.detailed) << c.text;
        EXPECT_EQ(report.outcome.stamp, c.stamp) << c.text;
        EXPECT_EQ(report.outcome.identical, c.identical) << c.text;
    }
}

TEST(ProtocolMessagesTest, Tokenise_CrLfAndRunsOfThem_SeparateWithoutEmptyTokens)
{
    const std::vector<std::string> expected{"start_sync", "P", "A"};
    for (const char* text : {"start_sync\rP\rA", "start_sync\nP\nA", "start_sync\r\nP\r\nA",
                             "start_sync\r\rP\n\nA\r", "\r\nstart_sync\rP\r\r\n\rA"}) {
        EXPECT_EQ(CProtocolMessages::Tokenise(text), expected);
    }
    EXPECT_EQ(CProtocolMessages::Tokenise("start_sync\r\rX"),
              (std::vector<std::string>{"start_sync", "X"}));
    EXPECT_TRUE(CProtocolMessages::Tokenise("\r\n\r").empty());
}

TEST(ProtocolMessagesTest, IsValidAck_FirstTokenExactlyAck_NameNotChecked)
{
    EXPECT_TRUE(CProtocolMessages::IsValidAck("ack\rANY"));
    EXPECT_TRUE(CProtocolMessages::IsValidAck("ack"));
    EXPECT_TRUE(CProtocolMessages::IsValidAck("\nack\r\nOTHER"));
    EXPECT_FALSE(CProtocolMessages::IsValidAck("ACK\rANY"));
    EXPECT_FALSE(CProtocolMessages::IsValidAck("acknowledge"));
    EXPECT_FALSE(CProtocolMessages::IsValidAck("nak\rack"));
    EXPECT_FALSE(CProtocolMessages::IsValidAck(""));
}

TEST(ProtocolMessagesTest, ParseSetTime_SixValidFields_GiveTheUtcTime)
{
    std::tm utc{};
    ASSERT_TRUE(CProtocolMessages::ParseSetTime(
        CProtocolMessages::Tokenise("set_time\r5\r3\r2004\r7\r8\r9"), utc));
    EXPECT_EQ(timegm(&utc), kMarch2004);
    ASSERT_TRUE(CProtocolMessages::ParseSetTime(
        CProtocolMessages::Tokenise("set_time\r29\r2\r2004\r23\r59\r59"), utc));
    EXPECT_EQ(Fields(utc), "29.2.2004 23:59:59");
}

TEST(ProtocolMessagesTest, ParseSetTime_MissingNonNumericOrImpossibleFields_AreRefused)
{
    for (const char* text :
         {"set_time", "set_time\r5\r3\r2004\r7\r8", "set_time\rx\r3\r2004\r7\r8\r9",
          "set_time\r5\r3\r2004\r7\r8\r9s", "set_time\r5\r3\r2004\r-7\r8\r9",
          "set_time\r5\r13\r2004\r7\r8\r9", "set_time\r0\r3\r2004\r7\r8\r9",
          "set_time\r31\r4\r2004\r7\r8\r9", "set_time\r29\r2\r2003\r7\r8\r9",
          "set_time\r5\r3\r2004\r24\r8\r9", "set_time\r5\r3\r2004\r7\r60\r9",
          "set_time\r5\r3\r2004\r7\r8\r60", "set_time\r5\r3\r1969\r7\r8\r9",
          "set_time\r5\r3\r99999999999\r7\r8\r9", "set_time\r \r3\r2004\r7\r8\r9"}) {
        std::tm utc{};
        utc.tm_year = 42;
        EXPECT_FALSE(CProtocolMessages::ParseSetTime(CProtocolMessages::Tokenise(text), utc))
            << text;
        EXPECT_EQ(utc.tm_year, 42) << text;
    }
}

TEST(ProtocolMessagesTest, LeadingInteger_ReadsAResultCodeAsThePeersDo)
{
    EXPECT_EQ(CProtocolMessages::LeadingInteger("1"), 1);
    EXPECT_EQ(CProtocolMessages::LeadingInteger("-1"), -1);
    EXPECT_EQ(CProtocolMessages::LeadingInteger("01"), 1);
    EXPECT_EQ(CProtocolMessages::LeadingInteger("1x"), 1);
    EXPECT_EQ(CProtocolMessages::LeadingInteger(" +1"), 1);
    EXPECT_EQ(CProtocolMessages::LeadingInteger("x"), 0);
    EXPECT_EQ(CProtocolMessages::LeadingInteger("+-1"), 0);
    EXPECT_EQ(CProtocolMessages::LeadingInteger("99999999999999999999999"), 0);
}

TEST(StartSyncSenderTest, NoListener_GivesConnectionFailed)
{
    const CStartSyncSender sender{"PRIM", "10.0.0.1", FreePort()};
    EXPECT_EQ(sender.SendStartSync("client", kLoopback), CStartSyncSender::kConnectFailed);
}

TEST(StartSyncSenderTest, NoSocketLeft_GivesNoSocket)
{
    const CStartSyncSender sender{"PRIM", "10.0.0.1", FreePort()};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_NOFILE, &none);
        _exit(sender.SendStartSync("client", kLoopback));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), CStartSyncSender::kNoSocket);
}

TEST(StartSyncSenderTest, Replies_OnlyALowerCaseAckKeywordCountsAsStarted)
{
    const std::vector<std::pair<std::optional<std::string>, int>> cases{
        {"ack\rSECONDARY", CStartSyncSender::kStarted},
        {"ack", CStartSyncSender::kStarted},
        {"ack\rSOMEBODY_ELSE", CStartSyncSender::kStarted},
        {"ACK\rSECONDARY", CStartSyncSender::kNoAcknowledge},
        {"nak\rSECONDARY", CStartSyncSender::kNoAcknowledge},
        {"", CStartSyncSender::kNoAcknowledge},
        {std::nullopt, CStartSyncSender::kNoAcknowledge},
    };
    for (const auto& [reply, expected] : cases) {
        CFakePeer peer{reply};
        CStartSyncSender sender{"PRIM", "10.0.0.1", peer.Port()};
        sender.SetAckTimeout(3);
        EXPECT_EQ(sender.SendStartSync("client", kLoopback), expected) << reply.value_or("none");
        EXPECT_EQ(peer.Received(), std::vector<std::string>{"start_sync\rPRIM\r10.0.0.1"});
    }
}

TEST(StartSyncSenderTest, ReportText_NamesClientAndAddressForEveryResult)
{
    EXPECT_EQ(CStartSyncSender::ReportText(1, "alpha", "10.0.0.7"),
              "Successfully started synchronization on client alpha (10.0.0.7). Please wait "
              "for result.");
    EXPECT_EQ(CStartSyncSender::ReportText(2, "alpha", "10.0.0.7"),
              "Failed to open socket for client alpha (10.0.0.7)");
    EXPECT_EQ(CStartSyncSender::ReportText(3, "alpha", "10.0.0.7"),
              "Failed to connect to client alpha (10.0.0.7) to start synchronization");
    EXPECT_EQ(CStartSyncSender::ReportText(4, "alpha", "10.0.0.7"),
              "Failed to write socket command for client alpha (10.0.0.7)");
    EXPECT_EQ(CStartSyncSender::ReportText(5, "alpha", "10.0.0.7"),
              "No acknowledge from client alpha (10.0.0.7) if synchronization was started");
}

TEST(CommandExchangeTest, SendCommand_PeerGone_FailsAfterTheSecondAttempt)
{
    CCommandSocket server;
    const int fd = AcceptRawPeer(server);
    ASSERT_GE(fd, 0);
    const linger reset{1, 0};
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    close(fd);
    std::string text;
    ASSERT_EQ(server.ReceiveText(text, 80, 100), -1);
    EXPECT_EQ(CCommandExchange::SendCommand(server, "start_sync\rP\rA"), -1);
}

TEST_F(SecondaryListenerTest, StartSync_IsAcknowledgedAndPostedWithNameAndAddress)
{
    CStartSyncSender sender{"PRIM", "10.0.0.1", m_port};
    EXPECT_EQ(StartSync(sender), CStartSyncSender::kStarted);
    EXPECT_EQ(m_window.syncRequests.WaitFor(1), std::vector<std::string>{"PRIM;10.0.0.1"});
}

TEST_F(SecondaryListenerTest, StartSync_AnySeparatorsAndDoubledOnes_ReadTheSame)
{
    for (const char* text : {"start_sync\nP\nA", "start_sync\r\nP\r\nA", "start_sync\r\rP\n\nA"}) {
        EXPECT_EQ(Send(text), WithZero("ack\rSECONDARY")) << text;
    }
    EXPECT_EQ(m_window.syncRequests.WaitFor(3), (std::vector<std::string>(3, "P;A")));
}

TEST_F(SecondaryListenerTest, StartSync_OneField_IsThePrimaryNameWithAnEmptyAddress)
{
    EXPECT_EQ(Send("start_sync\r\rX"), WithZero("ack\rSECONDARY"));
    EXPECT_EQ(m_window.syncRequests.WaitFor(1), std::vector<std::string>{"X;"});
}

TEST_F(SecondaryListenerTest, MalformedOrUnknownCommands_GetNoReplyAndChangeNothing)
{
    for (const char* text : {"start_sync", "START_SYNC\rP\rA", "Start_sync\rP\rA", "stop\rP", "",
                             "\r\n", "set_time\r5\r3\r2004\r7\r8", "set_time\r5\rx\r2004\r7\r8\r9",
                             "set_time\r31\r4\r2004\r7\r8\r9", "SET_TIME\r5\r3\r2004\r7\r8\r9",
                             "sync_result\rS\r1", "ack\rP"}) {
        EXPECT_EQ(Send(text), "") << text;
    }
    EXPECT_TRUE(m_window.syncRequests.Texts().empty());
    EXPECT_TRUE(m_window.timeReports.Texts().empty());
    EXPECT_TRUE(m_clock.Texts().empty());
}

TEST_F(SecondaryListenerTest, SetTime_SetsTheClockToThePrimarysUtcTimeThenReports)
{
    const CProfileTempDir dir;
    CSetTimeSender sender{dir.Path().string(), m_port};
    sender.SetClock([] { return kMarch2004; });
    EXPECT_EQ(UntilNotRefused([&] { return sender.SendSetTime(kLoopback, "beta"); },
                              CSetTimeSender::kFailed),
              CSetTimeSender::kSucceeded);
    EXPECT_EQ(m_clock.WaitFor(1), std::vector<std::string>{"5.3.2004 7:8:9"});
    EXPECT_EQ(m_window.timeReports.WaitFor(1), std::vector<std::string>{kTimeSynchronized});
    const std::string log = CProfileTempDir::Get(dir.File("zezodi.log"));
    EXPECT_NE(log.find(", Successfully synchronized systemtime on client beta [127.0.0.1]\n"),
              std::string::npos)
        << log;
}

TEST_F(SecondaryListenerTest, Garbage_OversizeSlowAndHalfClosedConnections_LeaveItServing)
{
    std::string garbage;
    for (int i = 0; i < 3000; ++i) {
        garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
    }
    EXPECT_EQ(Exchange(m_port, garbage), "");
    // Oversize: only the first 511 bytes are read; the command in them still counts.
    EXPECT_EQ(Exchange(m_port, "start_sync\rP\rA" + std::string(2000, 'x')),
              WithZero("ack\rSECONDARY"));
    // Slow: a connection that sends nothing is dropped after the receive time-out.
    const int silent = Connect(m_port);
    ASSERT_GE(silent, 0);
    EXPECT_EQ(SendUntilAcknowledged("start_sync\rP2\rA2"), WithZero("ack\rSECONDARY"));
    close(silent);
    // Half-closed after the command: the reply still comes.
    const int halfClosed = Connect(m_port);
    ASSERT_GE(halfClosed, 0);
    const std::string command = WithZero("start_sync\rP3\rA3");
    send(halfClosed, command.data(), command.size(), MSG_NOSIGNAL);
    shutdown(halfClosed, SHUT_WR);
    EXPECT_EQ(ReadUntilClosed(halfClosed), WithZero("ack\rSECONDARY"));
    close(halfClosed);
    // Half-closed without a command, and gone before the reply.
    const int empty = Connect(m_port);
    ASSERT_GE(empty, 0);
    shutdown(empty, SHUT_WR);
    EXPECT_EQ(ReadUntilClosed(empty), "");
    close(empty);
    const int gone = Connect(m_port);
    ASSERT_GE(gone, 0);
    const linger reset{1, 0};
    setsockopt(gone, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    const std::string setTime = WithZero("set_time\r5\r3\r2004\r7\r8\r9");
    send(gone, setTime.data(), setTime.size(), MSG_NOSIGNAL);
    close(gone);

    EXPECT_EQ(SendUntilAcknowledged("start_sync\rLAST\rA"), WithZero("ack\rSECONDARY"));
    const auto requests = m_window.syncRequests.WaitFor(4);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], "P;A" + std::string(511 - 14, 'x'));
    EXPECT_EQ(std::vector<std::string>(requests.begin() + 1, requests.end()),
              (std::vector<std::string>{"P2;A2", "P3;A3", "LAST;A"}));
}

TEST_F(SecondaryListenerTest, Stop_EndsTheWaitAtOnceAndTheListenerStartsAgainOnItsPort)
{
    EXPECT_EQ(Send("start_sync\rP\rA"), WithZero("ack\rSECONDARY"));
    m_listener->Stop();
    CCommandSocket probe;
    ASSERT_EQ(probe.CreateSocket(), 0);
    EXPECT_EQ(probe.ConnectTo(kLoopback, m_port), -1);
    ASSERT_TRUE(m_listener->Start());
    EXPECT_EQ(Send("start_sync\rP\rB"), WithZero("ack\rSECONDARY"));
    EXPECT_EQ(m_window.syncRequests.WaitFor(2), (std::vector<std::string>{"P;A", "P;B"}));
}

// One connection attempt, not repeated: refused or failing it gives -1.
int ConnectOnce(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(SecondaryListenerTest, CommandsBackToBack_AreAllAcknowledged)
{
    ASSERT_EQ(SendUntilAcknowledged("start_sync\rP\rA"), WithZero("ack\rSECONDARY"));
    const CProfileTempDir dir;
    CSetTimeSender setTime{dir.Path().string(), m_port};
    setTime.SetClock([] { return kMarch2004; });
    const CStartSyncSender startSync{"PRIM", "10.0.0.1", m_port};
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(startSync.SendStartSync("client", kLoopback), CStartSyncSender::kStarted);
        EXPECT_EQ(setTime.SendSetTime(kLoopback, "client"), CSetTimeSender::kSucceeded);
    }

    // Two peers connected at once are both served, each as its command arrives.
    const int served = ConnectOnce(m_port);
    ASSERT_GE(served, 0);
    const int waiting = ConnectOnce(m_port);
    ASSERT_GE(waiting, 0);
    const std::string second = WithZero("start_sync\rP\rWAITING");
    send(waiting, second.data(), second.size(), MSG_NOSIGNAL);
    const std::string first = WithZero("start_sync\rP\rSERVED");
    send(served, first.data(), first.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadUntilClosed(served), WithZero("ack\rSECONDARY"));
    EXPECT_EQ(ReadUntilClosed(waiting), WithZero("ack\rSECONDARY"));
    close(served);
    close(waiting);

    const auto requests = m_window.syncRequests.WaitFor(8);
    ASSERT_EQ(requests.size(), 8u);
    std::vector<std::string> lastTwo(requests.end() - 2, requests.end());
    std::sort(lastTwo.begin(), lastTwo.end());
    EXPECT_EQ(lastTwo, (std::vector<std::string>{"P;SERVED", "P;WAITING"}));
    EXPECT_EQ(m_clock.WaitFor(5), (std::vector<std::string>(5, "5.3.2004 7:8:9")));
}

TEST_F(SecondaryListenerTest, NoWindowKnown_StillAcknowledges)
{
    const int port = FreePort();
    int clockCalls = 0;
    CSecondaryListener listener{"SEC", port, nullptr, [&](const std::tm&) {
                                    ++clockCalls;
                                    return 0;
                                }};
    listener.SetLogDirectory(m_log.Path().string());
    listener.SetAllowedPrimaries(CPeerAllowList::Open());
    ASSERT_TRUE(listener.Start());
    EXPECT_EQ(Exchange(port, WithZero("start_sync\rP\rA")), WithZero("ack\rSEC"));
    EXPECT_EQ(Exchange(port, WithZero("set_time\r5\r3\r2004\r7\r8\r9")), WithZero("ack\rSEC"));
    listener.Stop();
    EXPECT_EQ(clockCalls, 1);
}

TEST(SetTimeSenderTest, EveryFailure_LeavesItsLogLineAndGivesZero)
{
    const CProfileTempDir dir;
    {
        const CSetTimeSender sender{dir.Path().string(), FreePort()};
        EXPECT_EQ(sender.SendSetTime(kLoopback, "down"), CSetTimeSender::kFailed);
    }
    for (const auto& [reply, name] :
         std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, "silent"}, {"ACK\rX", "upper"}, {"", "empty"}}) {
        CFakePeer peer{reply};
        CSetTimeSender sender{dir.Path().string(), peer.Port()};
        sender.SetAckTimeout(3);
        sender.SetClock([] { return kMarch2004; });
        EXPECT_EQ(sender.SendSetTime(kLoopback, name), CSetTimeSender::kFailed);
        EXPECT_EQ(peer.Received(), std::vector<std::string>{"set_time\r5\r3\r2004\r7\r8\r9"});
    }
    const std::string log = CProfileTempDir::Get(dir.File("zezodi.log"));
    for (const char* line :
         {"Failed to connect to client down on IP 127.0.0.1 for systemtime synchronization\n",
          "No acknowlege from client silent on IP 127.0.0.1 for systemtime synchronization\n",
          "No valid acknowlege from client upper on IP 127.0.0.1 for systemtime "
          "synchronization\n",
          "No valid acknowlege from client empty on IP 127.0.0.1 for systemtime "
          "synchronization\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    EXPECT_EQ(CSetTimeSender::ReportText(1, "a", "1.2.3.4"),
              "Successfully synchronized the system-time on client a (1.2.3.4)");
    EXPECT_EQ(CSetTimeSender::ReportText(0, "a", "1.2.3.4"),
              "Failed to synchronized the system-time on client a (1.2.3.4)");
}

TEST(SetTimeSenderTest, ListedClients_AreSetUpToTheFirstEmptyName)
{
    const CProfileTempDir dir;
    CFakePeer peer{std::string{"ack\rA"}};
    CProfileTempDir::Put(dir.File("zezodi.ini"),
                         "[SecondaryServers]\nClientName1=alpha\nClientIP1=127.0.0.1\n"
                         "ClientName2=beta\nClientIP2=127.0.0.1\nClientName3=\n"
                         "ClientName4=gamma\nClientIP4=127.0.0.1\n");
    const CSetTimeSender sender{dir.Path().string(), peer.Port()};
    sender.SendSetTimeToListedClients(dir.File("zezodi.ini"));
    const std::string log = CProfileTempDir::Get(dir.File("zezodi.log"));
    EXPECT_NE(log.find("Successfully synchronized systemtime on client alpha [127.0.0.1]"),
              std::string::npos)
        << log;
    // The peer serves one connection only.
    EXPECT_NE(log.find("client beta on IP 127.0.0.1"), std::string::npos) << log;
    EXPECT_EQ(log.find("gamma"), std::string::npos) << log;
}

class PrimaryListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_port = FreePort();
        m_listener = std::make_unique<CPrimaryListener>("PRIMARY", m_port, &m_reports);
        m_listener->SetReceiveTimeout(20);
        m_listener->SetLogDirectory(m_log.Path().string());
        m_listener->SetAllowedClients([] { return std::string{"127.0.0.1"}; });
        ASSERT_TRUE(m_listener->Start());
    }
    void TearDown() override { m_listener.reset(); }

    int Report(const std::string& name, int code)
    {
        const CSyncResultSender sender{name, m_port};
        return UntilNotRefused([&] { return sender.SendSyncResult(kLoopback, code); },
                               CSyncResultSender::kNotDelivered);
    }

    int m_port = -1;
    CProfileTempDir m_log;
    CReportRecorder m_reports;
    std::unique_ptr<CPrimaryListener> m_listener;
};

TEST_F(PrimaryListenerTest, SyncResult_CodeOneIsSuccessAnyOtherAnError)
{
    EXPECT_EQ(Report("one", 1), CSyncResultSender::kDelivered);
    EXPECT_EQ(Report("minus", -1), CSyncResultSender::kDelivered);
    EXPECT_EQ(Report("zero", 0), CSyncResultSender::kDelivered);
    EXPECT_EQ(Report("two", 2), CSyncResultSender::kDelivered);
    EXPECT_EQ(Exchange(m_port, WithZero("sync_result\r\nletter\r\nx")), WithZero("ack\rPRIMARY"));
    EXPECT_EQ(m_reports.lines.WaitFor(5),
              (std::vector<std::string>{"Client one successfully synchronized",
                                        "Error while synchronizing client minus !",
                                        "Error while synchronizing client zero !",
                                        "Error while synchronizing client two !",
                                        "Error while synchronizing client letter !"}));
}

TEST_F(PrimaryListenerTest, SyncResult_MissingFields_AcknowledgedWithoutALine)
{
    EXPECT_EQ(Exchange(m_port, WithZero("sync_result\rname")), WithZero("ack\rPRIMARY"));
    EXPECT_EQ(Exchange(m_port, WithZero("sync_result")), WithZero("ack\rPRIMARY"));
    EXPECT_EQ(Exchange(m_port, WithZero("SYNC_RESULT\rname\r1")), "");
    EXPECT_EQ(Exchange(m_port, WithZero("start_sync\rname\r1")), "");
    EXPECT_EQ(Report("last", 1), CSyncResultSender::kDelivered);
    EXPECT_EQ(m_reports.lines.WaitFor(1),
              std::vector<std::string>{"Client last successfully synchronized"});
}

TEST_F(PrimaryListenerTest, NoReportTarget_ReportIsStillAcknowledged)
{
    const int port = FreePort();
    CPrimaryListener listener{"PRIMARY", port, nullptr};
    listener.SetAllowedClients([] { return std::string{"*"}; });
    ASSERT_TRUE(listener.Start());
    const CSyncResultSender sender{"sec", port};
    EXPECT_EQ(UntilNotRefused([&] { return sender.SendSyncResult(kLoopback, 1); },
                              CSyncResultSender::kNotDelivered),
              CSyncResultSender::kDelivered);
}

TEST(SyncResultSenderTest, DetailedReport_ADesignPrimaryAcksItAndShowsThePlainLine)
{
    const SRunOutcome outcome{.stamp = "65A0B1C2", .identical = 3, .synchronised = 2};
    for (const auto& [code, line] :
         std::vector<std::pair<int, std::string>>{{1, "Client sec successfully synchronized"},
                                                  {-1, "Error while synchronizing client sec !"}}) {
        CFakePeer primary{"ack\rWINPRIMARY"};
        const CSyncResultSender sender{"sec", primary.Port()};
        EXPECT_EQ(sender.SendSyncResult(kLoopback, code, &outcome), CSyncResultSender::kDelivered);
        const std::vector<std::string> received = primary.Received();
        ASSERT_EQ(received.size(), 1U);
        EXPECT_EQ(DesignPrimaryLine(received[0]), line);
    }
}

TEST(SyncResultSenderTest, SourceAddress_IsTheAddressThePrimarySees)
{
    const int port = FreePort();
    CReportRecorder reports;
    CPrimaryListener primary{"PRIMARY", port, &reports};
    primary.SetAllowedClients([] { return std::string{"*"}; });
    ASSERT_TRUE(primary.Start());
    for (const char* source : {"127.0.0.3", "", "*", "0.0.0.0", "192.0.2.1"}) {
        CSyncResultSender sender{"sec", port};
        sender.SetSourceAddress(source);
        EXPECT_EQ(UntilNotRefused([&] { return sender.SendSyncResult(kLoopback, 1); },
                                  CSyncResultSender::kNotDelivered),
                  CSyncResultSender::kDelivered)
            << source;
    }
    // A wildcard or an address that is not this machine's leaves the choice to the system.
    EXPECT_EQ(reports.addresses.WaitFor(5),
              (std::vector<std::string>{"127.0.0.3", kLoopback, kLoopback, kLoopback, kLoopback}));
}

TEST(SyncResultSenderTest, NoPrimaryListening_IsNotDelivered)
{
    const CSyncResultSender sender{"sec", FreePort()};
    EXPECT_EQ(sender.SendSyncResult(kLoopback, 1), CSyncResultSender::kNotDelivered);
}

// The secondary window's side of a request, as the window thread does it: requests queue up and
// each runs to its end, then reports. The run is a stand-in that waits to be released.
class CQueuedWindow : public CSecondaryRequests
{
public:
    CQueuedWindow(int primaryPort) : m_sender{"SECONDARY", primaryPort}
    {
        m_thread = std::thread{[this] { WindowThread(); }};
    }
    ~CQueuedWindow()
    {
        {
            std::lock_guard lock{m_mutex};
            m_closing = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void PostSyncRequested(std::string nameAndAddress) override
    {
        {
            std::lock_guard lock{m_mutex};
            m_queue.push_back(std::move(nameAndAddress));
        }
        m_changed.notify_all();
    }
    void PostTimeSynchronized(std::string) override {}

    void ReleaseRuns()
    {
        {
            std::lock_guard lock{m_mutex};
            m_released = true;
        }
        m_changed.notify_all();
    }

    CTextQueue runsStarted;

private:
    void WindowThread()
    {
        std::unique_lock lock{m_mutex};
        for (;;) {
            m_changed.wait_for(lock, std::chrono::seconds{30},
                               [&] { return m_closing || !m_queue.empty(); });
            if (m_closing || m_queue.empty()) {
                return;
            }
            const std::string request = m_queue.front();
            m_queue.pop_front();
            runsStarted.Add(request);
            m_changed.wait_for(lock, std::chrono::seconds{30},
                               [&] { return m_closing || m_released; });
            lock.unlock();
            const std::string address = request.substr(request.find(';') + 1);
            UntilNotRefused([&] { return m_sender.SendSyncResult(address, 1); },
                            CSyncResultSender::kNotDelivered);
            lock.lock();
        }
    }

    CSyncResultSender m_sender;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    bool m_released = false;
    bool m_closing = false;
    std::thread m_thread;
};

TEST(ControlProtocolTest, StartSyncDuringARun_IsAcknowledgedAndMakesOneMoreRunAndReport)
{
    const int primaryPort = FreePort();
    CReportRecorder reports;
    CPrimaryListener primary{"PRIMARY", primaryPort, &reports};
    primary.SetAllowedClients([] { return std::string{"*"}; });
    ASSERT_TRUE(primary.Start());
    const int secondaryPort = FreePort();
    CQueuedWindow window{primaryPort};
    CSecondaryListener secondary{"SECONDARY", secondaryPort, &window,
                                 [](const std::tm&) { return 0; }};
    secondary.SetAllowedPrimaries(Allowed("127.0.0.1"));
    ASSERT_TRUE(secondary.Start());

    const CStartSyncSender sender{"PRIMARY", kLoopback, secondaryPort};
    auto send = [&] {
        return UntilNotRefused([&] { return sender.SendStartSync("SECONDARY", kLoopback); },
                               CStartSyncSender::kConnectFailed);
    };
    EXPECT_EQ(send(), CStartSyncSender::kStarted);
    ASSERT_EQ(window.runsStarted.WaitFor(1).size(), 1u);
    // The first run is still going: the second request is acknowledged all the same.
    EXPECT_EQ(send(), CStartSyncSender::kStarted);
    EXPECT_EQ(window.runsStarted.Texts().size(), 1u);
    window.ReleaseRuns();
    EXPECT_EQ(window.runsStarted.WaitFor(2).size(), 2u);
    EXPECT_EQ(reports.lines.WaitFor(2),
              (std::vector<std::string>(2, "Client SECONDARY successfully synchronized")));
}

TEST(PeerAllowListTest, Entries_AddressesNamesAndEveryone)
{
    const CPeerAllowList listed = Allowed(" 127.0.0.2,127.0.0.3\tlocalhost ,, ");
    for (const char* peer : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        EXPECT_TRUE(listed.Allows(peer)) << peer;
    }
    for (const char* peer : {"127.0.0.4", "10.0.0.1", "", "localhost", "127.0.0.2 "}) {
        EXPECT_FALSE(listed.Allows(peer)) << peer;
    }
    EXPECT_FALSE(listed.IsOpen());
    EXPECT_FALSE(CPeerAllowList{}.Allows("127.0.0.1"));
    EXPECT_TRUE(Allowed("127.0.0.2, *").Allows("10.9.9.9"));
    EXPECT_EQ(Allowed("localhost").FirstAddress(), "127.0.0.1");
    EXPECT_EQ(Allowed("").FirstAddress(), "");
    for (const auto& [url, host] : std::vector<std::pair<std::string, std::string>>{
             {"http://primary/syncdata", "primary"},
             {"http://127.0.0.1:8080/syncdata", "127.0.0.1"},
             {"HTTP://user:secret@web.example:81", "web.example"},
             {"primary/syncdata", "primary"},
             {"http://[::1]:8080/syncdata", "::1"},
             {"https://user@[fe80::2]/", "fe80::2"},
             {"http:///syncdata", ""},
             {"", ""}}) {
        EXPECT_EQ(CPeerAllowList::UrlHost(url), host) << url;
    }
}

TEST_F(SecondaryListenerTest, OtherPeers_AreClosedUnreadChangeNothingAndAreLoggedOnce)
{
    m_listener->SetAllowedPrimaries(Allowed("127.0.0.1, 127.0.0.3"));
    for (const char* text : {"start_sync\rPRIM\r127.0.0.2", "set_time\r5\r3\r2004\r7\r8\r9"}) {
        EXPECT_EQ(Exchange(m_port, WithZero(text), "127.0.0.2"), "") << text;
    }
    EXPECT_EQ(Exchange(m_port, WithZero("start_sync\rTHIRD\r127.0.0.3"), "127.0.0.3"),
              WithZero("ack\rSECONDARY"));
    EXPECT_EQ(m_window.syncRequests.WaitFor(1), std::vector<std::string>{"THIRD;127.0.0.3"});
    EXPECT_TRUE(m_clock.Texts().empty());
    const std::string log = Log();
    const std::string line = ", Refused connection from 127.0.0.2 at port " +
                             std::to_string(m_port) + ", which is not an allowed primary server\n";
    // The second refusal falls in the first one's minute.
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_EQ(log.find("start_sync"), std::string::npos) << log;
}

TEST_F(SecondaryListenerTest, ResultAddress_OnlyAnAllowedOneElseTheRequestingPeer)
{
    m_listener->SetAllowedPrimaries(Allowed("127.0.0.1, 127.0.0.3"));
    const std::vector<std::tuple<const char*, const char*, std::string>> cases{
        {"127.0.0.1", "127.0.0.3", "P;127.0.0.3"},
        // A name counts only as one of the allowed names: it is never looked up here.
        {"127.0.0.3", "localhost", "P;127.0.0.3"},
        {"127.0.0.1", "10.9.9.9", "P;127.0.0.1"},
        {"127.0.0.3", "", "P;127.0.0.3"},
    };
    for (const auto& [from, requested, posted] : cases) {
        EXPECT_EQ(Exchange(m_port, WithZero(std::string{"start_sync\rP\r"} + requested), from),
                  WithZero("ack\rSECONDARY"))
            << requested;
        EXPECT_EQ(m_window.syncRequests.WaitFor(1).back(), posted) << requested;
        m_window.syncRequests.Clear();
    }
    EXPECT_NE(Log().find(", The result of the synchronization requested by primary server P at "
                         "127.0.0.1 goes to 127.0.0.1: the requested address 10.9.9.9 is not "
                         "an allowed primary server\n"),
              std::string::npos)
        << Log();
    m_listener->SetAllowedPrimaries(CPeerAllowList::Open());
    EXPECT_EQ(Exchange(m_port, WithZero("start_sync\rP\r10.9.9.9"), "127.0.0.2"),
              WithZero("ack\rSECONDARY"));
    EXPECT_EQ(m_window.syncRequests.WaitFor(1), std::vector<std::string>{"P;10.9.9.9"});
    m_window.syncRequests.Clear();

    // A name may hold ';', an address may not: the window's split is never ambiguous.
    const std::vector<std::tuple<const char*, std::string, std::string>> semicolons{
        {"start_sync\rA;B\r127.0.0.3", "A;B", "127.0.0.3"},
        {"start_sync\rA;B\r127.0.0.3;x", "A;B", "127.0.0.2"},
        {"start_sync\r;", ";", ""},
    };
    for (const auto& [request, name, address] : semicolons) {
        EXPECT_EQ(Exchange(m_port, WithZero(request), "127.0.0.2"), WithZero("ack\rSECONDARY"));
        const auto split =
            CProtocolMessages::SplitSyncRequest(m_window.syncRequests.WaitFor(1).back());
        EXPECT_EQ(split.primaryName, name) << request;
        EXPECT_EQ(split.address, address) << request;
        m_window.syncRequests.Clear();
    }
}

TEST_F(SecondaryListenerTest, SetTime_LogsThePeerAndTheTimeBeforeRequestedAndAfter)
{
    m_listener->SetAllowedPrimaries(Allowed("127.0.0.1, 127.0.0.3"));
    EXPECT_EQ(Exchange(m_port, WithZero("set_time\r5\r3\r2004\r7\r8\r9"), "127.0.0.3"),
              WithZero("ack\rSECONDARY"));
    EXPECT_EQ(m_clock.WaitFor(1), std::vector<std::string>{"5.3.2004 7:8:9"});
    const std::string log = Log();
    const std::string expected = ", System time set by primary server 127.0.0.3: before ";
    const std::size_t line = log.find(expected);
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find(", requested " + CEventLog::FormatTime(kMarch2004) + ", after ", line),
              std::string::npos)
        << log;
}

TEST_F(SecondaryListenerTest, IdleConnections_NeitherDelayACommandNorPassTheCap)
{
    m_listener->SetReceiveTimeout(CCommandListener::kReceiveTimeout);
    std::vector<int> idle;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(Connect(m_port, "127.0.0.2"));
        ASSERT_GE(idle.back(), 0);
    }
    // Served while every idle connection still runs out its own wait.
    EXPECT_EQ(Exchange(m_port, WithZero("start_sync\rP\rA")), WithZero("ack\rSECONDARY"));
    for (const int fd : idle) {
        EXPECT_TRUE(StillOpen(fd));
    }
    while (idle.size() < CCommandListener::kMaxConnections) {
        idle.push_back(Connect(m_port, "127.0.0.2"));
        ASSERT_GE(idle.back(), 0);
    }
    // One more connection than the cap: the one that has waited longest makes room.
    EXPECT_EQ(Exchange(m_port, WithZero("start_sync\rP\rB")), WithZero("ack\rSECONDARY"));
    EXPECT_EQ(ReadUntilClosed(idle.front()), "");
    EXPECT_TRUE(StillOpen(idle.back()));
    for (const int fd : idle) {
        close(fd);
    }
    EXPECT_EQ(m_window.syncRequests.WaitFor(2), (std::vector<std::string>{"P;A", "P;B"}));
    EXPECT_NE(Log().find("Too many connections at port " + std::to_string(m_port) +
                         ": dropped the connection waiting longest, from 127.0.0.2\n"),
              std::string::npos)
        << Log();
}

TEST_F(SecondaryListenerTest, ConfiguredPrimaries_AreTheWebServersHostAndAllowedPrimaries)
{
    const CProfileTempDir windows;
    CProfileTempDir::Put(windows.File("zezodi.ini"),
                         "[Config]\nAllowedPrimaries=127.0.0.3,localhost\n");
    CWindowsDirectory{windows}.Call([&] {
        m_listener->UseConfiguredPrimaries("http://127.0.0.2:8080/syncdata");
        return 0;
    });
    // localhost holds once its lookup, on the resolver's thread, is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
    while (!m_listener->AllowedPrimaries().Allows(kLoopback) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    for (const auto& [from, reply] :
         std::vector<std::pair<const char*, std::string>>{{"127.0.0.2", WithZero("ack\rSECONDARY")},
                                                          {"127.0.0.3", WithZero("ack\rSECONDARY")},
                                                          {"127.0.0.1", WithZero("ack\rSECONDARY")},
                                                          {"127.0.0.4", ""}}) {
        EXPECT_EQ(Exchange(m_port, WithZero("start_sync\rP\r127.0.0.2"), from), reply) << from;
    }
    // An allowed name in the request is its looked-up address.
    EXPECT_EQ(Exchange(m_port, WithZero("start_sync\rP\rLOCALHOST"), "127.0.0.3"),
              WithZero("ack\rSECONDARY"));
    EXPECT_EQ(m_window.syncRequests.WaitFor(4).back(), "P;127.0.0.1");
}

TEST(CommandListenerTest, ListenAddress_BindsToThatAddressOnly)
{
    const int port = FreePort();
    CWindowRecorder window;
    CSecondaryListener listener{"SEC", port, &window, [](const std::tm&) { return 0; }};
    listener.SetAllowedPrimaries(CPeerAllowList::Open());
    listener.SetListenAddress("127.0.0.3");
    ASSERT_TRUE(listener.Start());
    const CStartSyncSender sender{"PRIM", "10.0.0.1", port};
    EXPECT_EQ(UntilNotRefused([&] { return sender.SendStartSync("client", "127.0.0.3"); },
                              CStartSyncSender::kConnectFailed),
              CStartSyncSender::kStarted);
    EXPECT_EQ(sender.SendStartSync("client", kLoopback), CStartSyncSender::kConnectFailed);
}

TEST_F(PrimaryListenerTest, UnknownClients_AreClosedUnreadAndLogged)
{
    EXPECT_EQ(Exchange(m_port, WithZero("sync_result\rintruder\r1"), "127.0.0.2"), "");
    EXPECT_EQ(Report("known", 1), CSyncResultSender::kDelivered);
    EXPECT_EQ(m_reports.lines.WaitFor(1),
              std::vector<std::string>{"Client known successfully synchronized"});
    const std::string log = CProfileTempDir::Get(m_log.File("zezodi.log"));
    EXPECT_NE(log.find(", Refused connection from 127.0.0.2 at port " + std::to_string(m_port) +
                       ", which is not a known client\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("intruder"), std::string::npos) << log;
}

TEST(PrimaryListenerClientsTest, ConfiguredClients_AreTheListedOnesAndAllowedClients)
{
    const CProfileTempDir dir;
    CProfileTempDir::Put(dir.File("zezodi.ini"),
                         "[Config]\nAllowedClients=127.0.0.5, 127.0.0.6\n"
                         "[SecondaryServers]\nClientName1=alpha\nClientIP1=127.0.0.4\n"
                         "ClientName2=beta\nClientIP2=localhost\nClientName3=\n"
                         "ClientName4=gamma\nClientIP4=127.0.0.9\n");
    const CPeerAllowList clients =
        Allowed(CWindowsDirectory{dir}.Call(CPrimaryListener::ConfiguredClients));
    for (const char* peer : {"127.0.0.4", "127.0.0.1", "127.0.0.5", "127.0.0.6"}) {
        EXPECT_TRUE(clients.Allows(peer)) << peer;
    }
    for (const char* peer : {"127.0.0.9", "127.0.0.2"}) {
        EXPECT_FALSE(clients.Allows(peer)) << peer;
    }
}

TEST(SyncResultSenderTest, SilentPrimary_IsNotDeliveredAndLogged)
{
    const CProfileTempDir dir;
    CFakePeer silent{std::nullopt};
    CSyncResultSender sender{"sec", silent.Port()};
    sender.SetAckTimeout(3);
    sender.SetLogDirectory(dir.Path().string());
    EXPECT_EQ(sender.SendSyncResult(kLoopback, 1), CSyncResultSender::kNotDelivered);
    EXPECT_EQ(silent.Received(), std::vector<std::string>{"sync_result\rsec\r1"});
    EXPECT_NE(
        CProfileTempDir::Get(dir.File("zezodi.log"))
            .find(", The synchronization result could not be delivered to 127.0.0.1 at port " +
                  std::to_string(silent.Port()) + "\n"),
        std::string::npos);
}

} // namespace
