"""The [smtp] settings against real servers: aiosmtpd with STARTTLS, with TLS
from the first byte and with AUTH, under certificates a throwaway CA signs;
a server that never finishes its greeting against the deadline."""

import contextlib
import os
import re
import shutil
import ssl
import subprocess
import tempfile
import time

import dkim
import dnslib
import pytest
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult

from cgi_site import WINDOWS, Site, document_page, form, without_source
from mail_servers import RecordingHandler, dns_server, trickling_server
from addresses import TRANSPORT_DNS_SERVER as DNS_IP, TRANSPORT_MAIL_SERVER as MAIL_IP

MAIL_HOST = "mail.example.test"
DOCS = [("QUILLO_TO", "info@example.com"), ("QUILLO_SUCCESS", "ok.htm"), ("QUILLO_ERROR", "err.htm")]


@pytest.fixture(scope="module")
def certificates():
    """The tests' CA and, under names mail_server() takes: certificates it signs for MAIL_HOST, for another
    name and for MAIL_HOST expired; one MAIL_HOST signs itself; a second CA that signed none of them."""
    folder = tempfile.mkdtemp(prefix="quillo-tls-")

    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    for ca in ("ca", "other-ca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key", "-out", ca + ".pem",
                "-days", "2", "-subj", "/CN=Quillo Test " + ca)
    for name, host, days in ((MAIL_HOST, MAIL_HOST, "2"), ("other.example.test", "other.example.test", "2"),
                             ("expired", MAIL_HOST, "-1")):
        with open(os.path.join(folder, name + ".ext"), "w") as f:
            f.write("subjectAltName=DNS:%s\n" % host)
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                "-subj", "/CN=" + host)
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", name + ".pem", "-days", days, "-extfile", name + ".ext")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self-signed.key", "-out",
            "self-signed.pem", "-days", "2", "-subj", "/CN=" + MAIL_HOST, "-addext", "subjectAltName=DNS:" + MAIL_HOST)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


class CommandLog(RecordingHandler):
    """Records the greeting command and every AUTH the server was asked for."""

    def __init__(self):
        super().__init__()
        self.commands = []
        self.offers_pipelining = False  # aiosmtpd takes pipelined commands but does not say so

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self.commands.append("EHLO " + hostname)
        session.host_name = hostname
        if self.offers_pipelining:
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        self.commands.append("HELO " + hostname)
        session.host_name = hostname
        return "250 %s" % server.hostname

    async def handle_RSET(self, server, session, envelope):
        self.commands.append("RSET")
        return "250 OK"


def authenticator(log):
    def check(server, session, envelope, mechanism, auth_data):
        log.commands.append("AUTH %s %s" % (mechanism, auth_data.login.decode()))
        return AuthResult(success=auth_data.login == b"forms" and auth_data.password == b"s3cret", handled=False)
    return check


class ScriptedSmtp(SMTP):
    """aiosmtpd's server, answering STARTTLS as the test asks: "refuse" says 454; "inject" sends a reply line
    after its 220 in the same write, as a man in the middle would, for the client to ignore."""

    starttls_answer = None

    async def smtp_STARTTLS(self, arg):
        if self.starttls_answer == "refuse":
            await self.push("454 4.7.0 TLS not available due to temporary reason")
            return
        if self.starttls_answer == "inject":
            plain_push = self.push

            async def push_with_injection(status):
                self.push = plain_push
                await plain_push(status + "\r\n250 AUTH PLAIN")
            self.push = push_with_injection
        await super().smtp_STARTTLS(arg)


class ScriptedController(Controller):
    def __init__(self, *args, starttls_answer=None, **kwargs):
        self.starttls_answer = starttls_answer
        super().__init__(*args, **kwargs)

    def factory(self):
        server = ScriptedSmtp(self.handler, **self.SMTP_kwargs)
        server.starttls_answer = self.starttls_answer
        return server


@contextlib.contextmanager
def mail_server(certificates, port, tls=None, cert_name=MAIL_HOST, auth=True, exclude=(), starttls_answer=None):
    """aiosmtpd on MAIL_IP:port; tls is "starttls", "implicit" or None."""
    handler = CommandLog()
    context = None
    if tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(os.path.join(certificates, cert_name + ".pem"),
                                os.path.join(certificates, cert_name + ".key"))
    kwargs = {}
    if auth:
        kwargs = dict(authenticator=authenticator(handler), auth_require_tls=False,
                      auth_exclude_mechanism=list(exclude))
    if tls == "starttls":
        kwargs["tls_context"] = context
    controller = ScriptedController(handler, hostname=MAIL_IP, port=port,
                                    ssl_context=context if tls == "implicit" else None, server_hostname=MAIL_HOST,
                                    starttls_answer=starttls_answer, **kwargs)
    controller.start()
    try:
        yield handler
    finally:
        controller.stop()


@pytest.fixture
def tls_site(certificates):
    site = Site(nameserver=DNS_IP)
    site.write("ok.htm", "SENT\n")
    site.write("err.htm", "NOT SENT\n")
    site.certificates = certificates
    yield site
    site.close()


def settings(site, log, **smtp):
    lines = ["[site]", "log = " + log, "[smtp]"] + ["%s = %s" % item for item in smtp.items()]
    text = "\n".join(lines) + "\n"
    for placeholder, name in (("OTHER_CA_FILE", "other-ca.pem"), ("CA_FILE", "ca.pem")):
        text = text.replace(placeholder, os.path.join(site.certificates, name))
    site.write("quillopro.ini", text)
    # As a careful site owner keeps a file with a password (the program runs as its owner here).
    os.chmod(site.path("quillopro.ini"), 0o640)


def log_line(path):
    with open(path) as f:
        (line,) = f.read().splitlines()
    return re.sub(r"^\S+ \S+ ", "", without_source(line))


SECURE = dict(host=MAIL_HOST, tls_ca_file="CA_FILE", user="forms", password="s3cret", helo="www.example.test")


STARTED_TLS = ["EHLO www.example.test", "EHLO www.example.test", "AUTH PLAIN forms"]


def refused(reason):
    return 'failed recipients=1 step=TLS host=%s reply="certificate not accepted: %s" error=certificate ' \
           'failure=temporary' % (MAIL_HOST, reason)


@pytest.mark.parametrize("what, server, smtp, answer, commands, logged", [
    ("STARTTLS and AUTH PLAIN", dict(port=587, tls="starttls"), dict(SECURE, port=587, tls="starttls"), "SENT",
     STARTED_TLS, "sent recipients=1"),
    ("TLS from the first byte and AUTH LOGIN", dict(port=465, tls="implicit", exclude=["PLAIN"]),
     dict(SECURE, tls="implicit"), "SENT", ["EHLO www.example.test", "AUTH LOGIN forms"], "sent recipients=1"),
    ("a wrong password", dict(port=587, tls="starttls"), dict(SECURE, port=587, tls="starttls", password="guess"),
     "NOT SENT", STARTED_TLS,
     'failed recipients=1 step=AUTH host=mail.example.test reply="535 5.7.8 Authentication credentials invalid" '
     'code=535 failure=permanent'),
    ("a certificate for another name", dict(port=465, tls="implicit", cert_name="other.example.test"),
     dict(SECURE, tls="implicit"), "NOT SENT", [], refused("hostname mismatch")),
    ("a self-signed certificate", dict(port=465, tls="implicit", cert_name="self-signed"),
     dict(SECURE, tls="implicit"), "NOT SENT", [], refused("self-signed certificate")),
    ("an expired certificate", dict(port=465, tls="implicit", cert_name="expired"),
     dict(SECURE, tls="implicit"), "NOT SENT", [], refused("certificate has expired")),
    ("a CA the system does not know", dict(port=465, tls="implicit"),
     {k: v for k, v in SECURE.items() if k != "tls_ca_file"} | dict(tls="implicit"), "NOT SENT", [],
     refused("unable to get local issuer certificate")),
    ("tls_ca_file names another CA", dict(port=465, tls="implicit"),
     dict(SECURE, tls="implicit", tls_ca_file="OTHER_CA_FILE"), "NOT SENT", [],
     refused("unable to get local issuer certificate")),
    ("STARTTLS required but not offered", dict(port=587), dict(SECURE, port=587, tls="starttls"), "NOT SENT",
     ["EHLO www.example.test"],
     'failed recipients=1 step=STARTTLS host=mail.example.test reply="STARTTLS required, not offered" '
     'failure=temporary'),
    ("STARTTLS answered 454", dict(port=587, tls="starttls", starttls_answer="refuse"),
     dict(SECURE, port=587, tls="starttls"), "NOT SENT", ["EHLO www.example.test"],
     'failed recipients=1 step=STARTTLS host=mail.example.test reply="454 4.7.0 TLS not available due to '
     'temporary reason" code=454 failure=temporary'),
    ("plain text injected after STARTTLS's 220 is not read as a reply",
     dict(port=587, tls="starttls", starttls_answer="inject"), dict(SECURE, port=587, tls="starttls"), "SENT",
     STARTED_TLS, "sent recipients=1"),
    ("AUTH never on a plain connection", dict(port=587), dict(SECURE, port=587), "NOT SENT",
     ["EHLO www.example.test"],
     'failed recipients=1 step=AUTH host=mail.example.test reply="not attempted: the connection is not '
     'encrypted" failure=temporary'),
])
def test_tls_and_auth_as_the_settings_ask(tls_site, what, server, smtp, answer, commands, logged):
    log = tls_site.path("form.log")
    settings(tls_site, log, **smtp)
    with dns_server(DNS_IP, a={MAIL_HOST: MAIL_IP}), mail_server(tls_site.certificates, **server) as handler:
        assert tls_site.run(form(*DOCS))[0] == document_page(answer + "\n"), what
    assert handler.commands == commands
    assert len(handler.received) == (answer == "SENT")
    assert log_line(log) == logged


@pytest.mark.parametrize("pipelining", [False, True], ids=["one RCPT at a time", "PIPELINING"])
def test_one_session_with_the_relay_carries_every_recipient_and_the_reply(tls_site, pipelining):
    log = tls_site.path("form.log")
    settings(tls_site, log, **dict(SECURE, port=587, tls="starttls"))
    tls_site.write("reply.tpl", "[QUILLO_TEMPLATE_TEXT]\nThanks.\n")
    to = ("QUILLO_TO", "a@example.com, b@example.com, c@example.com")
    with dns_server(DNS_IP, a={MAIL_HOST: MAIL_IP}), mail_server(tls_site.certificates, port=587,
                                                                 tls="starttls") as handler:
        handler.refused = {"b@example.com"}
        handler.offers_pipelining = pipelining
        assert tls_site.run(form(to, *DOCS[1:], ("_EF_Email", "jo@example.org"),
                                 ("RESPOND_TEMPLATE", "reply.tpl")))[0] == document_page("SENT\n")
    # One handshake, one login, the reply after an RSET; the refused
    # recipient is noted and the others have the mail.
    assert handler.commands == STARTED_TLS + ["RSET"]
    assert [m.rcpt_tos for m in handler.received] == [["a@example.com", "c@example.com"], ["jo@example.org"]]
    assert log_line(log) == ('sent recipients=3 reply=sent undelivered=1 to=<b@example.com> step=RCPT '
                             'host=mail.example.test reply="550 No such user here" code=550 failure=permanent')


@pytest.mark.skipif(WINDOWS, reason="Windows files have no mode bits to read")
def test_a_password_every_user_may_read_is_warned_of_and_the_post_still_goes(tls_site):
    log = tls_site.path("form.log")
    settings(tls_site, log, **dict(SECURE, port=587, tls="starttls"))
    os.chmod(tls_site.path("quillopro.ini"), 0o644)
    notes = []
    with dns_server(DNS_IP, a={MAIL_HOST: MAIL_IP}), mail_server(tls_site.certificates, port=587,
                                                                 tls="starttls") as handler:
        assert tls_site.run(form(*DOCS), log=notes)[0] == document_page("SENT\n")
    assert len(handler.received) == 1
    assert notes == ["quillopro.exe: warning: %s holds the relay's password and every user of this machine may "
                     "read it; chmod o-r it" % tls_site.path("quillopro.ini")]


def test_the_deadline_ends_a_silent_delivery_before_the_web_server_gives_up(tls_site):
    log = tls_site.path("form.log")
    settings(tls_site, log, host=MAIL_IP, port=25, deadline=5)
    with trickling_server(MAIL_IP, interval=1):
        started = time.monotonic()
        assert tls_site.run(form(*DOCS))[0] == document_page("NOT SENT\n")
        elapsed = time.monotonic() - started
    print("a silent server with deadline = 5 took %.2f s" % elapsed)
    assert 4.5 < elapsed < 10
    assert log_line(log).startswith("failed recipients=1 step=greeting host=%s reply=" % MAIL_IP)


@pytest.mark.parametrize("key_format", ["PKCS#1", "PKCS#8"])
def test_the_site_signs_its_mail_and_a_changed_body_fails_verification(tls_site, key_format):
    data = os.path.join(os.path.dirname(__file__), "..", "delivery", "data")
    if key_format == "PKCS#8":
        shutil.copy(os.path.join(data, "dkim-test.pem"), tls_site.path("dkim.pem"))
    else:
        subprocess.run(["openssl", "rsa", "-traditional", "-in", os.path.join(data, "dkim-test.pem"),
                        "-out", tls_site.path("dkim.pem")], check=True, stderr=subprocess.DEVNULL)
        with open(tls_site.path("dkim.pem")) as f:
            assert f.readline() == "-----BEGIN RSA PRIVATE KEY-----\n"
    with open(os.path.join(data, "dkim-test.txt")) as f:
        record = f.read().strip()
    tls_site.write("quillopro.ini", "[site]\nsender = forms@example.com\n[smtp]\nhost = %s\ndkim_domain = example.com\n"
                   "dkim_selector = forms\ndkim_key = dkim.pem\n" % MAIL_IP)
    txt = {"forms._domainkey.example.com": record}

    def from_dns(name, timeout=5):
        answer = dnslib.DNSRecord.question(name.decode().rstrip("."), "TXT").send(DNS_IP, 53, tcp=True)
        return b"".join(b"".join(rr.rdata.data) for rr in dnslib.DNSRecord.parse(answer).rr)

    with dns_server(DNS_IP, txt=txt), mail_server(tls_site.certificates, port=25, auth=False) as handler:
        assert tls_site.run(form(*DOCS, ("_FE_Email", "jo@example.org"), ("Name", "J\xfcrgen")))[0] == \
            document_page("SENT\n")
        (mail,) = handler.received
        assert mail.raw.startswith(b"DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.com; s=forms;")
        assert dkim.verify(mail.raw, dnsfunc=from_dns)
        assert not dkim.verify(mail.raw.replace(b"J=FCrgen", b"J=FCrgan"), dnsfunc=from_dns)
        # Each field is signed once more than it occurs: one added on the way,
        # above the signed ones, breaks the signature.
        for added in (b"From: Bank <security@bank.test>", b"Reply-To: <thief@evil.test>", b"Cc: <v@other.test>",
                      b"Content-Type: text/html", b"MIME-Version: 1.0", b"Subject: Urgent"):
            assert not dkim.verify(added + b"\r\n" + mail.raw, dnsfunc=from_dns), added
