// The setup check over tables of files: every finding, formatted as the
// command prints it, and the exit status.
#include "admin/setup_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace quillo {
namespace {

struct FakeFile {
  std::optional<std::string> text;  // nothing: there, but not readable by the command
  Access read = Access::kAllowed;
  Access write = Access::kDenied;
  std::uint32_t mode = 0640;
  std::string link{};
};

class FakeFacts : public SetupFacts {
 public:
  explicit FakeFacts(std::map<std::string, FakeFile> files) : files_(std::move(files)) {}
  std::optional<std::string> Read(const std::string& path) const override {
    const auto found = files_.find(path);
    return found == files_.end() ? std::nullopt : found->second.text;
  }
  Access AccessOf(const std::string& path, Want want) const override {
    const auto found = files_.find(path);
    if (found == files_.end()) return Access::kMissing;
    return want == Want::kRead ? found->second.read : found->second.write;
  }
  std::string LinkTarget(const std::string& path) const override {
    const auto found = files_.find(path);
    return found == files_.end() ? std::string() : found->second.link;
  }
  std::optional<std::uint32_t> ModeOf(const std::string& path) const override {
    const auto found = files_.find(path);
    return found == files_.end() ? std::nullopt : std::optional(found->second.mode);
  }

 private:
  std::map<std::string, FakeFile> files_;
};

std::string FileText(const char* path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(SetupCheck, SaysWhatHoldsAndWhatToMendLineByLine) {
  const std::string ini = "/usr/lib/cgi-bin/quillopro.ini";
  const std::string etc = "/etc/quillo/quillopro.ini";
  const std::string key = FileText(QUILLO_DKIM_TEST_KEY);
  std::string record = FileText(QUILLO_DKIM_TEST_RECORD);
  while (!record.empty() && record.back() == '\n') record.pop_back();
  const std::string site =
      "[site]\nsender = forms@example.com\ndocuments = ok.htm\nstate_dir = /var/lib/quillo\n"
      "log = /var/log/quillo/quillopro.log\n[smtp]\nhost = mail.example.com\nuser = forms\npassword = "
      "s3cret\n"
      "dkim_domain = example.com\ndkim_selector = forms\ndkim_key = /etc/quillo/dkim.pem\n"
      "[store]\npath = /var/lib/quillo/posts.sqlite\n";
  const FakeFile folder{std::nullopt, Access::kAllowed, Access::kAllowed, 0750, {}};
  const struct {
    const char* what;
    std::map<std::string, FakeFile> files;
    std::string printed;
    int status;
  } cases[] = {
      {"no settings",
       {},
       "WARN  no settings file /usr/lib/cgi-bin/quillopro.ini: every post follows its form's hidden fields; "
       "put a "
       "quillopro.ini there (see /usr/share/doc/quillo/examples/quillopro.ini)\n",
       1},
      {"a link that leads nowhere",
       {{ini, {std::nullopt, Access::kMissing, Access::kMissing, 0777, etc}}},
       "FAIL  settings /usr/lib/cgi-bin/quillopro.ini -> /etc/quillo/quillopro.ini cannot be read, so every "
       "post gets error 600; mend the file or the link\n",
       2},
      {"a mistake",
       {{ini, {"[site]\ndebug = off\nverbose = on\n"}}},
       "FAIL  settings /usr/lib/cgi-bin/quillopro.ini line 3: unknown key 'verbose' in [site]; every post "
       "gets "
       "error 604 until it is mended\n",
       2},
      {"the web server cannot read the settings",
       {{ini, {"[site]\ndebug = off\n", Access::kDenied}}},
       "OK    settings /usr/lib/cgi-bin/quillopro.ini read without a mistake\n"
       "FAIL  settings /usr/lib/cgi-bin/quillopro.ini: www-data may not read it, so every post gets error "
       "600; "
       "chgrp www-data /usr/lib/cgi-bin/quillopro.ini && chmod g+r /usr/lib/cgi-bin/quillopro.ini\n",
       2},
      {"a whole site through the package's link",
       {{ini, {site, Access::kAllowed, Access::kDenied, 0640, etc}},
        {"/usr/lib/cgi-bin/ok.htm", {"ok"}},
        {"/usr/lib/cgi-bin/recipients.txt", {"info@example.com\n"}},
        {"/var/lib/quillo", folder},
        {"/var/log/quillo", folder},
        {"/etc/quillo/dkim.pem", {key}}},
       "OK    settings /usr/lib/cgi-bin/quillopro.ini -> /etc/quillo/quillopro.ini read without a mistake\n"
       "OK    settings /usr/lib/cgi-bin/quillopro.ini: www-data may read it\n"
       "OK    document /usr/lib/cgi-bin/ok.htm: www-data may read it\n"
       "OK    allow-list /usr/lib/cgi-bin/recipients.txt: www-data may read it\n"
       "OK    state folder /var/lib/quillo: www-data may write it\n"
       "OK    store folder /var/lib/quillo: www-data may write it\n"
       "OK    log folder /var/log/quillo: www-data may write it\n"
       "OK    DKIM key /etc/quillo/dkim.pem: www-data may read it\n"
       "OK    DKIM key: 2048 bits; publish the TXT record forms._domainkey.example.com \"" +
           record + "\"\n",
       0},
      {"secrets every user may read, folders that are not there",
       {{ini, {site, Access::kAllowed, Access::kDenied, 0644}},
        {"/usr/lib/cgi-bin/ok.htm", {"ok"}},
        {"/etc/quillo/dkim.pem",
         {"-----BEGIN PRIVATE KEY-----\nnot a key\n", Access::kDenied, Access::kDenied, 0644}}},
       "OK    settings /usr/lib/cgi-bin/quillopro.ini read without a mistake\n"
       "OK    settings /usr/lib/cgi-bin/quillopro.ini: www-data may read it\n"
       "WARN  /usr/lib/cgi-bin/quillopro.ini holds the relay's password and every user of this machine may "
       "read "
       "it; chmod o-r /usr/lib/cgi-bin/quillopro.ini\n"
       "OK    document /usr/lib/cgi-bin/ok.htm: www-data may read it\n"
       "FAIL  state folder /var/lib/quillo is not there; mkdir -p /var/lib/quillo && chown www-data "
       "/var/lib/quillo\n"
       "FAIL  store folder /var/lib/quillo is not there; mkdir -p /var/lib/quillo && chown www-data "
       "/var/lib/quillo\n"
       "FAIL  log folder /var/log/quillo is not there; the program writes its lines to standard error "
       "instead; "
       "mkdir -p /var/log/quillo && chown www-data /var/log/quillo\n"
       "FAIL  DKIM key /etc/quillo/dkim.pem: www-data may not read it; chgrp www-data /etc/quillo/dkim.pem "
       "&& "
       "chmod g+r /etc/quillo/dkim.pem\n"
       "WARN  /etc/quillo/dkim.pem holds the DKIM private key and every user of this machine may read it; "
       "chmod "
       "o-r /etc/quillo/dkim.pem\n"
       "FAIL  DKIM key /etc/quillo/dkim.pem does not sign; an unencrypted RSA key of at least 1024 bits: "
       "openssl "
       "genrsa -out /etc/quillo/dkim.pem 2048\n",
       2},
  };
  for (const auto& c : cases) {
    const std::vector<Finding> findings =
        CheckSetup({"/usr/lib/cgi-bin/quillopro.exe", "www-data"}, FakeFacts(c.files));
    std::string printed;
    for (const Finding& finding : findings) printed += FormatFinding(finding) + "\n";
    EXPECT_EQ(printed, c.printed) << c.what;
    EXPECT_EQ(ExitStatusOf(findings), c.status) << c.what;
  }
}

}  // namespace
}  // namespace quillo
