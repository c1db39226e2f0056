// Whole runs in-process: a fake System stands in for the web server and the
// site's folder, a recording MailSender for delivery, and the run's answer is
// compared whole.
#include "request/pipeline.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/messages.h"
#include "core/run_end.h"
#include "fake_system.h"

namespace quillo {

// Answers compare whole: the output and the exit status.
bool operator==(const RunEnded& a, const RunEnded& b) {
  return a.output == b.output && a.exit_status == b.exit_status;
}
void PrintTo(const RunEnded& end, std::ostream* out) { *out << end.exit_status << ": " << end.output; }

namespace {

using testing::FakeSystem;

const std::string kProgram = "/srv/cgi-bin/quillopro.exe";
std::string InSite(const std::string& name) { return "/srv/cgi-bin/" + name; }

// What the run handed to the mail sender, one call per message.
struct MailCall {
  std::string server, helo, server_name, from, from_name, subject, text, html, reply_to, charset;
  TextList recipients;
  bool high_priority = false;
  bool inbox_ready = false;
  std::string greeting;
  std::vector<Attachment> attachments;
};
// A site with its documents and a form post of body; the run's answer.
struct Site {
  FakeSystem system;
  std::vector<MailCall> mails;       // what the run handed to the sender
  std::vector<std::string> answers;  // what the sender answers, call by call; "OK" when none is left

  MailSender Sender() {
    return [this](OutgoingMail m, const DeliveryPlan& plan) {
      mails.push_back({plan.server, plan.first_local_address, plan.second_local_address, m.fromAddress,
                       m.fromName, m.subject, m.textBody, m.htmlBody, m.replyTo, m.charset, m.recipients,
                       m.highPriority, plan.inbox_ready, plan.greeting_name, m.attachments});
      const std::size_t call = mails.size() - 1;
      return MailResult{call < answers.size() ? answers[call] : "OK", {}};
    };
  }

  Site() {
    system.environment = {{"GATEWAY_INTERFACE", "CGI/1.1"},
                          {"REQUEST_METHOD", "POST"},
                          {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                          {"SERVER_NAME", "www.example.test"},
                          {"REMOTE_ADDR", "192.0.2.7"}};
    system.AddFile(InSite("ok.htm"), "Thanks ##Name##\n");
    system.AddFile(InSite("err.htm"), "Sorry\n");
    system.AddFile(InSite("req.htm"), "Fill in ##Missing##\n");
    system.AddFile(InSite("reply.tpl"), "[QUILLO_TEMPLATE_TEXT]\nWe got it, ##Name##.\n");
    system.AddFile(InSite("shown.htm"), "##DATE## ##QUILLO_TO## ##REMOTE_ADDR##\n");
  }

  RunEnded Post(const std::string& body, const std::string& argv0 = kProgram) {
    system.body = body;
    system.environment["CONTENT_LENGTH"] = std::to_string(body.size());
    mails.clear();
    try {
      RunRequest(argv0, system, Sender());
    } catch (const RunEnded& end) {
      return end;
    }
    return {"(the run returned)", 99};
  }
};

const std::string kDocs = "QUILLO_SUCCESS=ok.htm&QUILLO_ERROR=err.htm";
const std::string kForm = "QUILLO_TO=info%40example.test&" + kDocs;

RunEnded Page(const std::string& message) { return {RenderErrorPage(message), 0}; }
RunEnded Document(const std::string& text) { return {"Content-Type: text/html\n\n" + text, 0}; }

// Every way a run is refused, in the order the checks come, and no mail.
TEST(Pipeline, RefusesInItsFixedOrderWithoutSendingMail) {
  struct Refusal {
    const char* what;
    std::string body;
    RunEnded answer;
    void (*arrange)(FakeSystem&) = nullptr;
    std::string argv0 = kProgram;
  };
  std::string hundred_and_one = "QUILLO_TO=";
  for (int i = 0; i <= 100; ++i) hundred_and_one += "r" + std::to_string(i) + "%40x.test%2C";
  const std::vector<Refusal> cases = {
      {"sockets", kForm, Page(Error100SocketInit()), [](FakeSystem& s) { s.sockets_start = false; }},
      {"program name", kForm, Page(Error700WrongProgramName("/srv/cgi-bin/mailer.exe")), nullptr,
       "/srv/cgi-bin/mailer.exe"},
      {"no request",
       kForm,
       {"Content-Type: text/plain\n\nPlace this file in your /cgi-bin or /scripts directory\n", 0},
       [](FakeSystem& s) { s.environment.erase("CONTENT_LENGTH"); }},
      {"multipart", kForm, Page(Error305NotUrlEncoded()),
       [](FakeSystem& s) { s.environment["CONTENT_TYPE"] = "multipart/form-data; boundary=x"; }},
      {"unreadable body", kForm, {"", -1}, [](FakeSystem& s) { s.body.reset(); }},
      {"document name", kForm + "&QUILLO_REQUIRED=.htaccess", Page(Error701InvalidCharacters(".htaccess"))},
      {"no recipient", kDocs, Page(Error300NoRecipient())},
      {"too many recipients", hundred_and_one + "&" + kDocs, Page(Error301TooManyRecipients(101, 100))},
      {"no success document", "QUILLO_TO=a%40b.test&QUILLO_ERROR=err.htm", Page(Error302NoSuccessDocument())},
      {"no error document", "QUILLO_TO=a%40b.test&QUILLO_SUCCESS=ok.htm", Page(Error303NoErrorDocument())},
      {"unreadable allow-list", kForm, Page(Error600FileNotReadable(InSite("recipients.txt"))),
       [](FakeSystem& s) {
         s.files[InSite("recipients.txt")] = {FileStatus::kUnreadable, {}};
       }},
      {"an allow-list of comments", kForm, Page(Error605AllowListEmpty()),
       [](FakeSystem& s) { s.AddFile(InSite("recipients.txt"), "info@example.test # the shop\n"); }},
      {"an allow-list entry that allows all", kForm, Page(Error606AllowListEntryInvalid(2)),
       [](FakeSystem& s) { s.AddFile(InSite("recipients.txt"), "info@example.test\n@\n"); }},
      {"not allowed", "QUILLO_TO=Eve%40evil.test&" + kDocs,
       Page(Error900RecipientNotAllowed("eve@evil.test")),
       [](FakeSystem& s) { s.AddFile(InSite("recipients.txt"), "info@example.test\n"); }},
      {"required field", kForm + "&QUILLO_REQUIRED=req.htm&_R_Missing=", Document("Fill in \n")},
      {"bad address", kForm + "&_E_Mail=nobody", Document("Sorry\n")},
      {"rejected sender", kForm + "&QUILLO_REJECTEMAIL=no.txt&_F_Mail=spam%40junk.test", Document("Sorry\n"),
       [](FakeSystem& s) { s.AddFile(InSite("no.txt"), "junk.test\n"); }},
      {"too many reply addresses",
       kForm +
           "&RESPOND_TEMPLATE=reply.tpl&_EF_1=a%40x.test&_EF_2=b%40x.test&_EF_3=c%40x.test&_EF_4=d%40x.test"
           "&_EF_5=e%40x.test&_EF_6=f%40x.test&_EF_7=g%40x.test&_EF_8=h%40x.test&_EF_9=i%40x.test"
           "&_EF_10=j%40x.test&_EF_11=k%40x.test",
       Page(Error304TooManyReplyAddresses(11, 10))},
      {"missing template", kForm + "&QUILLO_TEMPLATE=none.tpl",
       Page(Error600FileNotReadable(InSite("none.tpl")))},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    site.system.body = c.body;
    site.system.environment["CONTENT_LENGTH"] = std::to_string(c.body.size());
    if (c.arrange != nullptr) c.arrange(site.system);
    RunEnded end{"(the run returned)", 99};
    try {
      RunRequest(c.argv0, site.system, site.Sender());
    } catch (const RunEnded& ended) {
      end = ended;
    }
    EXPECT_EQ(end, c.answer);
    EXPECT_TRUE(site.mails.empty());
  }
}

TEST(Pipeline, DebugModeReportsAndSendsNothing) {
  Site site;
  site.system.AddFile(InSite("recipients.txt"), "info@example.test\n");
  const RunEnded end = site.Post("QUILLO_TO=eve%40evil.test&" + kDocs + "&QUILLO_DEBUG=MONDAY&_R_Name=");
  EXPECT_EQ(end.output.substr(0, 46), "Content-Type: text/html\n\n<html>\n<header><title");
  EXPECT_NE(end.output.find("<strong>QUILLO_HELO=web.example.test</strong>"), std::string::npos);
  EXPECT_NE(end.output.find("<strong>1 entry (not shown)</strong>"), std::string::npos);
  EXPECT_NE(end.output.find("<strong>_R_Name=</strong>"), std::string::npos);
  EXPECT_TRUE(site.mails.empty());
}

// The local time is made once, and only for a run that shows or sends a
// date: a page with no placeholder never reads the time zone.
TEST(Pipeline, TheLocalTimeIsMadeOnlyForADate) {
  Site site;
  site.Post(kDocs + "&Name=Jo");  // ERROR 300: no QUILLO_TO
  EXPECT_EQ(site.system.local_times_made, 0);
  const RunEnded end =
      site.Post("QUILLO_TO=info%40example.test&QUILLO_SUCCESS=shown.htm&QUILLO_ERROR=err.htm");
  EXPECT_EQ(end, Document("Tue, 08 Dec 2026 16:51:58 +0000 info@example.test 192.0.2.7\n"));
  EXPECT_EQ(site.mails.size(), 1u);
  EXPECT_EQ(site.system.local_times_made, 1);
}

// The main mail and the automatic reply as handed to the sender, and the
// answer that follows the main mail alone. A reply confirms a mail that
// arrived: when the main mail failed, none is sent.
TEST(Pipeline, SendsTheMainMailAndTheReplyAndAnswersByTheMainMail) {
  Site site;
  const std::string post = kForm +
                           "&QUILLO_SERVER=+mail.example.test+&QUILLO_SUBJECT=From+%23%23Name%23%23"
                           "&QUILLO_PRIORITY=high&QUILLO_FORMAT=text&QUILLO_FROMFRIENDLY=Web"
                           "&RESPOND_TEMPLATE=reply.tpl&_EF_Mail=jo%40example.org&Name=Jo";
  site.answers = {"OK", "NO"};
  RunEnded end = site.Post(post);
  site.answers.clear();
  EXPECT_EQ(end, Document("Thanks Jo\n"));
  EXPECT_EQ(site.system.log.back(),
            "2026-12-08T16:51:58Z 192.0.2.7 sent recipients=1 reply=failed settings=none transport=smtp");
  ASSERT_EQ(site.mails.size(), 2u);
  const MailCall& main = site.mails[0];
  EXPECT_EQ(main.server, "mail.example.test");
  EXPECT_EQ(main.helo, "web.example.test");
  EXPECT_EQ(main.server_name, "www.example.test");
  EXPECT_EQ(main.from, "jo@example.org");
  EXPECT_EQ(main.recipients, TextList{"info@example.test"});
  EXPECT_EQ(main.from_name, "Web");
  EXPECT_EQ(main.subject, "From Jo");
  EXPECT_EQ(main.text, "\nMail: jo@example.org\nName: Jo\n");
  EXPECT_EQ(main.html, "");
  EXPECT_TRUE(main.high_priority);
  const MailCall& reply = site.mails[1];
  EXPECT_EQ(reply.from, "info@example.test");
  EXPECT_EQ(reply.recipients, TextList{"jo@example.org"});
  EXPECT_EQ(reply.subject, "AutoRe: From Jo");
  EXPECT_EQ(reply.text, "We got it, Jo.\n");
  EXPECT_FALSE(reply.high_priority);

  site.answers = {"NO"};
  EXPECT_EQ(site.Post(post), Document("Sorry\n"));
  site.answers.clear();
  EXPECT_EQ(site.mails.size(), 1u);
  EXPECT_EQ(site.system.log.back(),
            "2026-12-08T16:51:58Z 192.0.2.7 failed recipients=1 reply=skipped step= host= reply=\"\" "
            "settings=none transport=smtp");

  // A reply needs both its template and a reply field.
  end = site.Post(kForm + "&RESPOND_TEMPLATE=reply.tpl&_F_Mail=jo%40example.org&Name=Jo");
  EXPECT_EQ(end, Document("Thanks Jo\n"));
  EXPECT_EQ(site.mails.size(), 1u);
  site.Post(kForm + "&_EF_Mail=jo%40example.org");
  EXPECT_EQ(site.mails.size(), 1u);
}

TEST(Pipeline, PlaceholdersThatGrowPastTheirBoundShowTheErrorDocument) {
  Site site;
  std::string chain;
  for (int i = 0; i < 40; ++i) {
    chain += "&a" + std::to_string(i) + "=%23%23a" + std::to_string(i + 1) + "%23%23%23%23a" +
             std::to_string(i + 1) + "%23%23";
  }
  EXPECT_EQ(site.Post(kForm + "&QUILLO_SUBJECT=%23%23a0%23%23" + chain), Document("Sorry\n"));
  EXPECT_TRUE(site.mails.empty());
  EXPECT_EQ(site.system.log,
            (std::vector<std::string>{
                "refused the post: placeholders make the text too large",
                "2026-12-08T16:51:58Z 192.0.2.7 too-large recipients=0 settings=none transport=smtp"}));

  // The error document itself overflowing: the error page.
  site.system.log.clear();
  site.system.AddFile(InSite("err.htm"), "Sorry ##a0##\n");
  EXPECT_EQ(site.Post(kForm + "&QUILLO_SUBJECT=%23%23a0%23%23" + chain), Page(Error602TextTooLarge()));
  EXPECT_EQ(site.system.log.size(), 3u);
}

// What a site's quillopro.ini changes, setting by setting: the answer and
// the mails (one summary line each) of one post.
TEST(Pipeline, SiteSettingsOverrideTheForm) {
  struct Case {
    const char* what;
    std::string ini;
    std::string body;
    RunEnded answer;
    std::vector<std::string> mails;  // "from -> to,to reply-to=... server=... charset=..."
    std::map<std::string, std::string> environment = {};
  };
  const std::string kSales = "[aliases]\nsales = s@example.test, o@example.test\n";
  const std::string kThanks = "Thanks ##Name##\n";
  const std::string kInfoMail = "info@example.test -> info@example.test reply-to= server= charset=iso-8859-1";
  const std::vector<Case> cases = {
      {"no settings, the form's charset",
       "",
       kForm + "&_charset_=UTF-8",
       Document(kThanks),
       {"info@example.test -> info@example.test reply-to= server= charset=utf-8"}},
      {"the site's charset wins",
       "[site]\ncharset = windows-1252\n",
       kForm + "&_charset_=UTF-8",
       Document(kThanks),
       {"info@example.test -> info@example.test reply-to= server= charset=windows-1252"}},
      {"aliases",
       kSales,
       "QUILLO_TO=Sales,sales&" + kDocs,
       Document(kThanks),
       {"s@example.test -> s@example.test,o@example.test reply-to= server= charset=iso-8859-1"}},
      {"an address behind aliases",
       kSales,
       kForm,
       Page(Error900RecipientNotAllowed("info@example.test", RefusedBy::kAliases)),
       {}},
      {"debug off", "[site]\ndebug = off\n", kForm + "&QUILLO_DEBUG=ON", Document(kThanks), {kInfoMail}},
      {"autoreply off",
       "[site]\nautoreply = off\n",
       kForm + "&RESPOND_TEMPLATE=reply.tpl&_EF_Mail=v%40x.test",
       Document(kThanks),
       {"v@x.test -> info@example.test reply-to= server= charset=iso-8859-1"}},
      {"templates listed",
       "[site]\nautoreply_templates = thanks.tpl\n",
       kForm + "&RESPOND_TEMPLATE=reply.tpl",
       Page(Error706NotListed("reply.tpl")),
       {}},
      {"documents listed", "[site]\ndocuments = OK.htm\n", kForm, Page(Error706NotListed("err.htm")), {}},
      {"the allow-list is no document",
       "",
       "QUILLO_TO=a%40b.test&QUILLO_SUCCESS=Recipients.TXT&QUILLO_ERROR=e",
       Page(Error705SiteFile("Recipients.TXT")),
       {}},
      {"a fixed sender",
       "[site]\nsender = forms@example.test\nserver = mail.example.test\n",
       kForm + "&QUILLO_SERVER=evil.test&_F_Mail=jo%40example.org",
       Document(kThanks),
       {"forms@example.test -> info@example.test reply-to=jo@example.org server=mail.example.test "
        "charset=iso-8859-1"}},
      {"no Reply-To for a malformed address",
       "[site]\nsender = forms@example.test\n",
       kForm + "&_F_Mail=jo%40example.org%0D%0ABcc%3A+x%40y.test",
       Document(kThanks),
       {"forms@example.test -> info@example.test reply-to= server= charset=iso-8859-1"}},
      {"honeypot",
       "[site]\nhoneypot = website\n",
       kForm + "&Name=Bot&website=http%3A%2F%2Fspam.test",
       Document("Thanks Bot\n"),
       {}},
      {"redirect",
       "[site]\nsuccess_redirect = /thanks.html\n",
       kForm,
       {"Status: 303 See Other\nLocation: /thanks.html\n\n", 0},
       {kInfoMail}},
      {"JSON for a script",
       "[site]\njson = on\n",
       kForm + "&QUILLO_REQUIRED=req.htm&_R_Missing=",
       {"Status: 400 Bad Request\nContent-Type: application/json\n\n"
        "{\"ok\":false,\"error\":\"a required field is empty\",\"code\":307}",
        0},
       {},
       {{"HTTP_ACCEPT", "application/json"}}},
      {"JSON success",
       "[site]\njson = on\n",
       kForm,
       {"Content-Type: application/json\n\n{\"ok\":true}", 0},
       {kInfoMail},
       {{"HTTP_ACCEPT", "application/json"}}},
      {"the system's placeholders are the form's without settings",
       "",
       "QUILLO_TO=info%40example.test&QUILLO_SUCCESS=shown.htm&QUILLO_ERROR=err.htm&DATE=soon&"
       "_R_QUILLO_TO=you&REMOTE_ADDR=6.6.6.6",
       Document("soon you 6.6.6.6\n"),
       {kInfoMail}},
      {"and the system's with",
       "[site]\ndebug = off\n",
       "QUILLO_TO=info%40example.test&QUILLO_SUCCESS=shown.htm&QUILLO_ERROR=err.htm&DATE=soon&"
       "_R_QUILLO_TO=you&REMOTE_ADDR=6.6.6.6",
       Document("Tue, 08 Dec 2026 16:51:58 +0000 info@example.test 192.0.2.7\n"),
       {kInfoMail}},
      {"reply addresses counted by address",
       "",
       kForm + "&RESPOND_TEMPLATE=reply.tpl&_EF_Mail=" +
           [] {
             std::string list;
             for (int i = 0; i < 11; ++i) list += "v" + std::to_string(i) + "%40x.test%2C";
             return list;
           }(),
       Page(Error304TooManyReplyAddresses(11, 10)),
       {}},
      {"the local mail system: a reply address that is a list",
       "[smtp]\ntransport = sendmail\n",
       kForm + "&RESPOND_TEMPLATE=reply.tpl&_EF_Mail=a%40x.test%2Cb%40y.test",
       Document("Sorry\n"),
       {}},
      {"the local mail system: a recipient that is no plain address",
       "[smtp]\ntransport = sendmail\n",
       "QUILLO_TO=a%40x.test(b%40y.test)&" + kDocs,
       Page(Error900RecipientNotAllowed("a@x.test(b@y.test)", RefusedBy::kLocalMailSystem)),
       {}},
      {"referer",
       "[site]\nreferers = example.test\n",
       kForm,
       {"Status: 403 Forbidden\n" + RenderErrorPage(Error901RefererNotAllowed("https://evil.test/<x>")), 0},
       {},
       {{"HTTP_REFERER", "https://evil.test/<x>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    if (!c.ini.empty()) site.system.AddFile(InSite("quillopro.ini"), c.ini);
    for (const auto& [name, value] : c.environment) site.system.environment[name] = value;
    EXPECT_EQ(site.Post(c.body), c.answer);
    std::vector<std::string> mails;
    for (const MailCall& m : site.mails) {
      std::string to;
      for (const std::string& r : m.recipients) to += (to.empty() ? "" : ",") + r;
      mails.push_back(m.from + " -> " + to + " reply-to=" + m.reply_to + " server=" + m.server +
                      " charset=" + m.charset);
    }
    EXPECT_EQ(mails, c.mails);
  }
}

// No name a form gives reaches one of the program's own files, nor a private
// key; with settings, backups and other names of no document are refused,
// a listed name opens the listed file, and no page shows a server path.
TEST(Pipeline, NoFormReadsTheProgramsOwnFiles) {
  const std::string kKey = "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n";
  const std::string kIni =
      "[site]\nlog = /var/log/quillo.log\n[smtp]\npassword = s3cret\nuser = u\nhost = h\n"
      "dkim_domain = example.test\ndkim_selector = s\ndkim_key = /etc/quillo/dkim.pem\n";
  struct Case {
    const char* what;
    std::string ini;
    std::string body;
    RunEnded answer;
    std::size_t mails = 0;
  };
  const std::string kRequired =
      "QUILLO_TO=info%40example.test&QUILLO_SUCCESS=ok.htm&_R_x=&QUILLO_ERROR=err.htm";
  const std::vector<Case> cases = {
      {"a link to the allow-list", "", kRequired + "&QUILLO_REQUIRED=list.htm",
       Page(Error705SiteFile("list.htm"))},
      {"a private key by any name", "", kRequired + "&QUILLO_REQUIRED=key.txt",
       Page(Error705SiteFile("key.txt"))},
      // Read once the main mail is sent, as every reply template is.
      {"a private key as the reply", "", kForm + "&RESPOND_TEMPLATE=key.txt&_EF_Mail=v%40x.test",
       Page(Error705SiteFile("key.txt")), 1},
      {"a link to the settings", kIni, kRequired + "&QUILLO_REQUIRED=settings.htm",
       Page(Error705SiteFile("settings.htm"))},
      {"a link to the log", kIni, kRequired + "&QUILLO_REQUIRED=log.txt", Page(Error705SiteFile("log.txt"))},
      {"a link to the key", kIni, kRequired + "&QUILLO_REQUIRED=dkim.htm",
       Page(Error705SiteFile("dkim.htm"))},
      {"an editor's backup", kIni, kRequired + "&QUILLO_REQUIRED=quillopro.ini~",
       Page(Error706NotListed("quillopro.ini~"))},
      {"a backup copy", kIni, kRequired + "&QUILLO_REQUIRED=quillopro.ini.bak",
       Page(Error706NotListed("quillopro.ini.bak"))},
      {"no path with settings", kIni, kRequired + "&QUILLO_REQUIRED=gone.htm",
       Page(Error600FileNotReadable("gone.htm"))},
      {"the path without", "", kRequired + "&QUILLO_REQUIRED=gone.htm",
       Page(Error600FileNotReadable(InSite("gone.htm")))},
      {"a listed name in another case", "[site]\ndocuments = ok.htm, err.htm, req.htm\n",
       kRequired + "&QUILLO_REQUIRED=REQ.HTM", Document("Fill in ##Missing##\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    if (!c.ini.empty()) site.system.AddFile(InSite("quillopro.ini"), c.ini);
    site.system.AddFile(InSite("recipients.txt"), "@example.test\n");
    site.system.AddFile(InSite("key.txt"), "my key:\n" + kKey);
    site.system.AddFile("/etc/quillo/dkim.pem", kKey);
    site.system.AddFile("/var/log/quillo.log", "2026-12-08T16:51:58Z 192.0.2.7 sent recipients=1\n");
    site.system.links = {{InSite("list.htm"), InSite("recipients.txt")},
                         {InSite("settings.htm"), InSite("quillopro.ini")},
                         {InSite("log.txt"), "/var/log/quillo.log"},
                         {InSite("dkim.htm"), "/etc/quillo/dkim.pem"}};
    site.system.AddFile(InSite("quillopro.ini~"), c.ini);
    site.system.AddFile(InSite("quillopro.ini.bak"), c.ini);
    EXPECT_EQ(site.Post(c.body), c.answer);
    EXPECT_EQ(site.mails.size(), c.mails);
  }
}

// With settings the mail greets with a fully qualified name: the helo
// setting, else SERVER_NAME when it is one, else the system's canonical
// name, else (empty) the address literal; without settings as it always did.
TEST(Pipeline, ASiteWithSettingsGreetsWithAFullyQualifiedName) {
  const struct {
    std::string ini, server_name, canonical;
    bool inbox_ready;
    std::string greeting;
  } cases[] = {
      {"", "www.example.test", "web.example.test", false, ""},
      {"[smtp]\nhelo = mail.example.test\n", "www.example.test", "web.example.test", true,
       "mail.example.test"},
      {"[site]\ndebug = off\n", "www.example.test", "web.example.test", true, "www.example.test"},
      {"[site]\ndebug = off\n", "_", "web.example.test", true, "web.example.test"},
      {"[site]\ndebug = off\n", "192.0.2.7", "vm", true, ""},
  };
  for (const auto& c : cases) {
    Site site;
    if (!c.ini.empty()) site.system.AddFile(InSite("quillopro.ini"), c.ini);
    site.system.environment["SERVER_NAME"] = c.server_name;
    site.system.canonical_host_name = c.canonical;
    site.Post(kForm);
    ASSERT_EQ(site.mails.size(), 1u) << c.ini;
    EXPECT_EQ(site.mails[0].inbox_ready, c.inbox_ready) << c.ini;
    EXPECT_EQ(site.mails[0].greeting, c.greeting) << c.ini << c.server_name;
  }
}

TEST(Pipeline, RateLimitAndTheLogFollowTheSettings) {
  Site site;
  site.system.AddFile(
      InSite("quillopro.ini"),
      "[site]\nrate_limit = 2 per minute\nstate_dir = /var/lib/quillo\nlog = /var/log/q.log\n");
  EXPECT_EQ(site.Post(kForm), Document("Thanks ##Name##\n"));
  EXPECT_EQ(site.Post(kForm), Document("Thanks ##Name##\n"));
  EXPECT_EQ(site.Post(kForm),
            RunEnded("Status: 429 Too Many Requests\n" + RenderErrorPage(Error902TooManyPosts()), 0));
  EXPECT_TRUE(site.mails.empty());
  site.answers = {"NO"};
  site.system.environment["REMOTE_ADDR"] = "192.0.2.8";
  EXPECT_EQ(site.Post(kForm), Document("Sorry\n"));
  site.answers.clear();
  EXPECT_EQ(site.system.files["/var/lib/quillo/rate-limit"].text,
            "1796748718 192.0.2.7\n1796748718 192.0.2.7\n1796748718 192.0.2.8\n");
  EXPECT_EQ(
      site.system.files["/var/log/q.log"].text,
      "2026-12-08T16:51:58Z 192.0.2.7 sent recipients=1 settings=/srv/cgi-bin/quillopro.ini transport=smtp\n"
      "2026-12-08T16:51:58Z 192.0.2.7 sent recipients=1 settings=/srv/cgi-bin/quillopro.ini transport=smtp\n"
      "2026-12-08T16:51:58Z 192.0.2.7 rate-limited recipients=0 settings=/srv/cgi-bin/quillopro.ini "
      "transport=smtp\n"
      "2026-12-08T16:51:58Z 192.0.2.8 failed recipients=1 step= host= reply=\"\" "
      "settings=/srv/cgi-bin/quillopro.ini transport=smtp\n");
  EXPECT_TRUE(site.system.log.empty());
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

std::string PercentEncoded(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += "%" + HexOf(std::string(1, c));
  return out;
}

// The same fields as multipart/form-data, names escaped as browsers do.
std::string MultipartBody(const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& files = {}) {
  std::string body;
  for (const auto& [name, value] : fields) {
    std::string escaped = name;
    ReplaceAll(escaped, "\"", "%22");
    ReplaceAll(escaped, "\r", "%0D");
    ReplaceAll(escaped, "\n", "%0A");
    body += "--Bq7\r\nContent-Disposition: form-data; name=\"" + escaped + "\"\r\n\r\n" + value + "\r\n";
  }
  return body + files + "--Bq7--\r\n";
}

std::string FilePart(const std::string& name, const std::string& bytes) {
  return "--Bq7\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + name +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
}

struct UploadSite : Site {
  UploadSite() {
    system.AddFile(InSite("quillopro.ini"),
                   "[uploads]\nmax_file_size = 1 KB\nmax_files = 2\n"
                   "max_total_size = 1500\n");
  }
  RunEnded PostMultipart(const std::string& body) {
    system.environment["CONTENT_TYPE"] = "multipart/form-data; boundary=Bq7";
    return Post(body);
  }
};

// After intake nothing tells the encodings apart: random fields (prefixes,
// control variables, repeats, _I_, "=", NUL, line breaks, bytes of every
// value) posted both ways give the same answer and the same mail.
TEST(Uploads, FieldsPostedEitherWayGiveTheSameAnswerAndMail) {
  std::mt19937 random(7);
  const std::vector<std::string> names = {"Name",       "_R_Name", "_E_Mail",        "_F_Mail",
                                          "_EF_Mail",   "_I_x",    "QUILLO_SUBJECT", "a=b",
                                          "Say \"hi\"", "n\r\nm",  "nu\0l"};
  const std::string alphabet = std::string("ab =&%+#\r\n\"<>\xC3\xBC\xFF", 16) + std::string(1, '\0');
  for (int run = 0; run < 200; ++run) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"QUILLO_TO", "info@example.test"}, {"QUILLO_SUCCESS", "ok.htm"}, {"QUILLO_ERROR", "err.htm"}};
    std::string encoded;
    for (const auto& [name, value] : fields) encoded += name + "=" + PercentEncoded(value) + "&";
    const int count = static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      std::string value;
      for (std::size_t n = random() % 12; n > 0; --n) value += alphabet[random() % alphabet.size()];
      const std::string& name = names[random() % names.size()];
      fields.push_back({name, value});
      encoded += PercentEncoded(name) + "=" + PercentEncoded(value) + "&";
    }
    UploadSite url_encoded;
    UploadSite multipart;
    const RunEnded url_answer = url_encoded.Post(encoded);
    EXPECT_EQ(multipart.PostMultipart(MultipartBody(fields)), url_answer) << encoded;
    ASSERT_EQ(multipart.mails.size(), url_encoded.mails.size()) << encoded;
    for (std::size_t m = 0; m < multipart.mails.size(); ++m) {
      EXPECT_EQ(multipart.mails[m].subject, url_encoded.mails[m].subject);
      EXPECT_EQ(multipart.mails[m].text, url_encoded.mails[m].text) << encoded;
      EXPECT_EQ(multipart.mails[m].html, url_encoded.mails[m].html) << encoded;
      EXPECT_EQ(multipart.mails[m].recipients, url_encoded.mails[m].recipients);
    }
  }
}

// Files within the site's bounds go with the main mail alone; each bound and
// each refused type has its page, and then no mail goes out.
TEST(Uploads, FilesGoWithTheMainMailOrAreRefusedOnTheirOwnPage) {
  const std::vector<std::pair<std::string, std::string>> form = {
      {"QUILLO_TO", "info@example.test"}, {"QUILLO_SUCCESS", "ok.htm"},      {"QUILLO_ERROR", "err.htm"},
      {"_EF_Mail", "jo@example.org"},     {"RESPOND_TEMPLATE", "reply.tpl"}, {"Name", "Jo"}};
  const std::string pdf = "%PDF-1.7 " + std::string(791, 'p');
  const auto status_page = [](const std::string& status, const std::string& message) {
    return RunEnded{"Status: " + status + "\n" + RenderErrorPage(message), 0};
  };
  const std::string kTypes = "pdf, png, jpg, gif, webp, txt, csv, docx, xlsx, odt, ods, zip";
  const struct {
    const char* what;
    std::string files;
    RunEnded answer;
    std::vector<std::string> attached;  // "name type size"
  } cases[] = {
      {"two files, an empty input",
       FilePart("C:\\cv.pdf", pdf) + FilePart("", "") + FilePart("n.txt", "hi"),
       Document("Thanks Jo\n"),
       {"cv.pdf application/pdf 800", "n.txt text/plain 2"}},
      {"a file past max_file_size",
       FilePart("big.pdf", pdf + pdf),
       status_page("413 Content Too Large", Error311FileTooLarge("big.pdf", 1024)),
       {}},
      {"files past max_total_size",
       FilePart("a.pdf", pdf) + FilePart("b.pdf", pdf),
       status_page("413 Content Too Large", Error313FilesTooLarge(1500)),
       {}},
      {"one file too many",
       FilePart("a.txt", "1") + FilePart("b.txt", "2") + FilePart("c.txt", "3"),
       status_page("413 Content Too Large", Error312TooManyFiles(2)),
       {}},
      {"a program renamed",
       FilePart("cv.pdf", "MZ\x90"),
       status_page("415 Unsupported Media Type", Error314FileTypeRefused("cv.pdf", kTypes)),
       {}},
      {"a refused extension after the dots",
       FilePart("cv.pdf.exe", "%PDF-"),
       status_page("415 Unsupported Media Type", Error314FileTypeRefused("cv.pdf.exe", kTypes)),
       {}},
      {"an SVG",
       FilePart("logo.svg", "<svg/>"),
       status_page("415 Unsupported Media Type", Error314FileTypeRefused("logo.svg", kTypes)),
       {}},
  };
  for (const auto& c : cases) {
    UploadSite site;
    EXPECT_EQ(site.PostMultipart(MultipartBody(form, c.files)), c.answer) << c.what;
    if (c.attached.empty()) {
      EXPECT_TRUE(site.mails.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(site.mails.size(), 2u) << c.what;
    std::vector<std::string> attached;
    for (const Attachment& file : site.mails[0].attachments)
      attached.push_back(file.name + " " + file.content_type + " " + std::to_string(file.bytes.size()));
    EXPECT_EQ(attached, c.attached) << c.what;
    EXPECT_TRUE(site.mails[1].attachments.empty()) << "the automatic reply carries no file";
  }
  // The debug report shows the files as the mail would carry them.
  UploadSite debug;
  std::vector<std::pair<std::string, std::string>> debug_form = form;
  debug_form.push_back({"QUILLO_DEBUG", "ON"});
  const RunEnded report = debug.PostMultipart(MultipartBody(debug_form, FilePart("cv.pdf", pdf)));
  EXPECT_NE(report.output.find("<H4>Files:</H4>\n<strong>cv.pdf</strong> application/pdf, 800 bytes<BR>"),
            std::string::npos)
      << report.output;
  // A post cut short, or without a boundary, is no form; without [uploads]
  // multipart is refused as it always was.
  UploadSite cut;
  EXPECT_EQ(cut.PostMultipart(MultipartBody(form).substr(0, 120)),
            Page(Error315FormDataUnreadable("ended before its closing boundary: the post was cut short")));
  Site without;
  without.system.environment["CONTENT_TYPE"] = "multipart/form-data; boundary=Bq7";
  EXPECT_EQ(without.Post(MultipartBody(form)), Page(Error305NotUrlEncoded()));
  EXPECT_TRUE(cut.mails.empty() && without.mails.empty());
}

}  // namespace
}  // namespace quillo
