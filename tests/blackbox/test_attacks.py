"""Posts an attacker would send: each must end in one of the program's
defined answers, within seconds, and put nothing on the wire that the form
did not ask for."""

import html
import os
import time

import pytest

from cgi_site import DYNAMIC_PROGRAM, WINDOWS, Site, document_page, error_page, form
from colliding_names import names_sharing_one_std_hash, post_of
from mail_servers import smtp_server, trickling_server
from web_servers import apache, get, lighttpd, post
from addresses import (CHAINED_PLACEHOLDERS_SERVER, DOCUMENT_NAMES_SERVER, MANY_FIELDS_SERVER, NO_DNS_SERVER,
    RECIPIENT_BOUND_SERVER, SMUGGLED_DATA_SERVER, SMUGGLED_THROUGH_WEB_SERVER, TRICKLING_SERVER)

DOCS = [("QUILLO_SUCCESS", "ok.htm"), ("QUILLO_ERROR", "err.htm")]
BASE = [("QUILLO_TO", "info@example.com")] + DOCS
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
SAME_DIR = "This file must be in the same directory on the web server as the file quillopro.exe!"


# AddressSanitizer reserves terabytes of address space and must be the first
# library loaded, so a program built with it runs neither under a memory
# limit nor with the sped-up clock; the plain build runs those tests.
plain_build_only = pytest.mark.skipif(os.environ.get("QUILLO_SANITIZED") == "1",
                                      reason="needs the program without AddressSanitizer")


def unreadable_page(path):
    return error_page("QUILLO! ERROR 600<br>FILE NOT FOUND / ACCESS DENIED<br><br>" + path
                      + "<br><br>Please verify filename and access permissions (read).<br><br>" + SAME_DIR)
SMUGGLED = "MAIL FROM:<spammer@evil.test>\r\nRCPT TO:<victim@other.test>\r\nDATA\r\nSubject: spam\r\n"


@pytest.mark.parametrize("template, line_start", [
    (None, "\n\r.\n"), (None, "\r\n\r.\r\n"), (None, "\n\r\r.\n"), (None, "\n\r. \n"), (None, "\n\r.\r\n"),
    ("[QUILLO_TEMPLATE_TEXT]\n##Comment##\n", "\r.\r\n"),
])
def test_a_value_cannot_end_the_data_and_start_a_second_transaction(site, template, line_start):
    extra = [("QUILLO_TEMPLATE", site.write("mail.tpl", template) and "mail.tpl")] if template else []
    body = form(("QUILLO_TO", "info@example.com"), ("QUILLO_SERVER", SMUGGLED_DATA_SERVER), *DOCS, *extra,
                ("QUILLO_FORMAT", "TEXT"), ("Comment", "hello" * (not template) + line_start + SMUGGLED))
    with smtp_server(SMUGGLED_DATA_SERVER) as received:
        out, _ = site.run(body)
    assert out == document_page("<p>Thanks ##Name##</p>\n<p>info@example.com</p>\n")
    (mail,) = received
    assert mail.rcpt_tos == ["info@example.com"]
    # The lone "." went out stuffed and arrived as a line of the text.
    assert b"\r\n.\r\nMAIL FROM:<spammer@evil.test>\r\nRCPT TO:<victim@other.test>\r\n" in mail.raw


def test_the_smuggled_transaction_stays_text_through_a_web_server_and_an_allow_list(site):
    site.write("recipients.txt", "info@example.com\n")
    body = form(("QUILLO_TO", "info@example.com"), ("QUILLO_SERVER", SMUGGLED_THROUGH_WEB_SERVER), *DOCS,
                ("QUILLO_FORMAT", "TEXT"), ("Comment", "hello\n\r.\n" + SMUGGLED))
    with smtp_server(SMUGGLED_THROUGH_WEB_SERVER) as received, lighttpd(site.dir, site.resolv_conf) as port:
        assert post(port, "/cgi-bin/quillopro.exe", body)[0] == 200
    assert [m.rcpt_tos for m in received] == [["info@example.com"]]


def test_chained_placeholders_end_in_the_error_document_at_once(site):
    # A 1 KB post whose placeholders double with every field: 2^40 copies of a
    # field if nothing stopped them.
    chain = [("a%d" % i, "##a%d####a%d##" % (i + 1, i + 1)) for i in range(40)]
    body = form(("QUILLO_TO", "info@example.com"), ("QUILLO_SERVER", CHAINED_PLACEHOLDERS_SERVER), *DOCS,
                ("QUILLO_SUBJECT", "##a0##"), *chain)
    log = []
    with smtp_server(CHAINED_PLACEHOLDERS_SERVER) as received:
        started = time.monotonic()
        assert site.run(body, log=log) == (document_page("ERROR PAGE\n"), 0)
        assert time.monotonic() - started < 10
    assert received == []
    assert log == ["quillopro.exe: refused the post: placeholders make the text too large"]


def test_a_hundred_thousand_fields_are_mailed_in_seconds(site):
    fields = "&".join("field%d=value+%d" % (i, i) for i in range(100000))
    body = form(("QUILLO_TO", "info@example.com"), ("QUILLO_SERVER", MANY_FIELDS_SERVER), *DOCS) + "&" + fields
    with smtp_server(MANY_FIELDS_SERVER) as received:
        started = time.monotonic()
        assert site.run(body)[0].startswith(b"Content-Type: text/html\r\n\r\n<p>Thanks")
        # A bound far above the second it takes, against a cost that grows
        # faster than the fields; the sanitized build runs many times slower.
        assert time.monotonic() - started < (60 if os.environ.get("QUILLO_SANITIZED") == "1" else 10)
    text, html = received[0].message.get_payload()
    assert "field99999: value 99999" in text.get_payload(decode=True).decode()



def test_names_that_share_one_std_hash_value_are_read_like_any(site):
    # 99 999 such names took minutes when fields were indexed by std::hash;
    # one more than the bound of 100 000 fields is refused.
    names = names_sharing_one_std_hash(kMaxUserFields := 100000)
    head = form(("QUILLO_TO", "info@example.com"), ("QUILLO_SERVER", NO_DNS_SERVER), *DOCS).encode() + b"&"
    started = time.monotonic()
    assert site.run(head + post_of(names[:-1]), timeout=120) == (document_page("ERROR PAGE\n"), 0)
    assert time.monotonic() - started < (60 if os.environ.get("QUILLO_SANITIZED") == "1" else 20)
    assert site.run(head + post_of(names + [b"one more"]), timeout=120) == (error_page(
        "QUILLO! ERROR 310 - TOO MANY FIELDS<br>The form sent more than %d fields, more than a form is read."
        % kMaxUserFields), 0)


def test_too_many_recipients_or_reply_addresses_are_refused_before_any_mail(site):
    site.write("reply.tpl", "[QUILLO_TEMPLATE_TEXT]\nThanks.\n")
    many = ", ".join("r%d@example.com" % i for i in range(101))
    replies = [("_EF_Mail%d" % i, "v%d@evil.test" % i) for i in range(11)]
    with smtp_server(RECIPIENT_BOUND_SERVER) as received:
        assert site.run(form(("QUILLO_TO", many), ("QUILLO_SERVER", RECIPIENT_BOUND_SERVER), *DOCS)) == (error_page(
            "QUILLO! ERROR 301 - TOO MANY RECIPIENTS<br>QUILLO_TO names 101 addresses; at most 100 are allowed."), 0)
        site.write("recipients.txt", "info@example.com\n")
        assert site.run(form(("QUILLO_TO", "info@example.com"), ("QUILLO_SERVER", RECIPIENT_BOUND_SERVER), *DOCS,
                             ("RESPOND_TEMPLATE", "reply.tpl"), *replies)) == (error_page(
            "QUILLO! ERROR 304 - TOO MANY REPLY ADDRESSES<br>The form names 11 addresses for the automatic "
            "reply; at most 10 are allowed."), 0)
        # Ten are the form's own business.
        assert site.run(form(("QUILLO_TO", "info@example.com"), ("QUILLO_SERVER", RECIPIENT_BOUND_SERVER), *DOCS,
                             ("RESPOND_TEMPLATE", "reply.tpl"), *replies[:10]))[0].startswith(
            b"Content-Type: text/html\r\n\r\n<p>Thanks")
    assert [m.rcpt_tos for m in received] == [["info@example.com"]] + [["v%d@evil.test" % i] for i in range(10)]


@pytest.mark.parametrize("entry", ["info@example.test", "@example.test"])
def test_an_allow_list_entry_admits_plain_addresses_only(site, entry):
    site.write("recipients.txt", entry + "\n")
    for recipient in ["victim@evil.test(info@example.test)", "@example.test:victim@evil.test",
                      "victim%evil.test@example.test", "evil.test!victim@example.test",
                      '"info@example.test"@evil.test', "info@example.test@evil.test", "info @example.test"]:
        out, _ = site.run(form(("QUILLO_TO", recipient), *DOCS))
        assert out == error_page("QUILLO! ERROR 900 - recipient not allowed<br>%s<br><br>Add the target email "
                                 "address (QUILLO_TO) to allowed recipients -> recipients.txt"
                                 % html.escape(recipient.lower(), quote=True).replace("&#x27;", "&#39;")), recipient


@plain_build_only
def test_a_trickling_server_cannot_hold_the_run_past_its_bound():
    # The program's clock runs twenty times fast: its 60-second bound on a
    # reply is three seconds here, while the server's byte every half second
    # is ten seconds to the program, well inside any idle time-out. The clock
    # is a preloaded library, so this takes the dynamically linked program.
    site = Site(program=DYNAMIC_PROGRAM)
    try:
        site.write("err.htm", "ERROR PAGE\n")
        faked = {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": "+0 x20"}
        body = form(("QUILLO_TO", "info@example.com"), ("QUILLO_SERVER", TRICKLING_SERVER), *DOCS)
        with trickling_server(TRICKLING_SERVER):
            started = time.monotonic()
            assert site.run(body, env=faked, timeout=60) == (document_page("ERROR PAGE\n"), 0)
            # Two connection attempts (first and second local address), a bound each.
            assert time.monotonic() - started < 15
    finally:
        site.close()


def test_document_names_cannot_reach_the_web_servers_files_or_hold_the_run(site):
    site.write(".htpasswd", "admin:secret\n")
    os.mkfifo(site.path("pipe.htm"))
    os.symlink("/dev/zero", site.path("zero.htm"))
    os.symlink(site.path("gone.htm"), site.path("dangling.htm"))
    with open(site.path("huge.htm"), "wb") as f:
        f.truncate(16 * 1024 * 1024 + 1)
    for field in ("QUILLO_REQUIRED", "RESPOND_TEMPLATE", "QUILLO_TEMPLATE", "QUILLO_REJECTEMAIL"):
        out, _ = site.run(form(*BASE, (field, ".htpasswd"), ("_R_x", "")))
        assert out == error_page("QUILLO ERROR 701<br>Invalid characters found in filename<br>.htpasswd"), field
    for name in ("pipe.htm", "zero.htm", "dangling.htm"):
        assert site.run(form(*BASE, ("QUILLO_REQUIRED", name), ("_R_x", "")), timeout=10) == (
            unreadable_page(site.shown(name)), 0), name
    assert site.run(form(*BASE, ("QUILLO_REQUIRED", "huge.htm"), ("_R_x", ""))) == (error_page(
        "QUILLO! ERROR 601<br>FILE TOO LARGE<br><br>%s<br><br>Files next to quillopro.exe are read up to "
        "16777216 bytes." % site.shown("huge.htm")), 0)


PRIVATE_KEY = "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n"
SETTINGS = "[site]\nserver = %s\n; the relay's password: s3cret\n" % DOCUMENT_NAMES_SERVER


def site_705(name):
    return error_page("QUILLO ERROR 705<br>Cannot use the program's settings or allow-list as document<br>"
                      + html.escape(name, quote=True))


def site_706(name):
    return error_page("QUILLO ERROR 706<br>Document not listed in quillopro.ini<br>" + html.escape(name, quote=True))


def secrets_site(site, settings):
    site.write("recipients.txt", "info@example.com\n")
    site.write("dkim.pem", PRIVATE_KEY)
    site.write("key.txt", "our key, just in case:\n" + PRIVATE_KEY)
    if settings:
        site.write("quillopro.ini", SETTINGS)
        for backup in ("quillopro.ini~", "quillopro.ini.bak"):
            site.write(backup, SETTINGS)
    os.link(site.path("recipients.txt"), site.path("list.htm"))
    os.symlink(site.path("dkim.pem"), site.path("key.htm"))
    if settings:
        os.link(site.path("quillopro.ini"), site.path("page.htm"))


# Windows opens a name without its trailing dots and blanks.
WINDOWS_NAMES = [("recipients.txt.", site_705), ("Recipients.TXT .", site_705)]


@pytest.mark.parametrize("settings, name, page", [
    (False, "list.htm", site_705), (False, "key.htm", site_705), (False, "key.txt", site_705),
    (True, "page.htm", site_705), (True, "key.htm", site_705), (True, "key.txt", site_705),
    (True, "quillopro.ini~", site_706), (True, "quillopro.ini.bak", site_706), (True, "dkim.pem", site_706),
    (True, "quillopro.ini.", site_706), (True, "quillopro.ini .", site_706),
] + [(False, name, page) for name, page in WINDOWS_NAMES])
def test_no_name_a_form_gives_reads_a_secret(site, settings, name, page):
    if (name, page) in WINDOWS_NAMES and not WINDOWS:
        pytest.skip("a name Windows alone reads as another")
    secrets_site(site, settings)
    for field in ("QUILLO_REQUIRED", "QUILLO_TEMPLATE", "RESPOND_TEMPLATE"):
        # A required field left empty shows QUILLO_REQUIRED; the templates are read for mail.
        empty = [("_R_x", "")] if field == "QUILLO_REQUIRED" else []
        body = form(*BASE, (field, name), ("QUILLO_SERVER", DOCUMENT_NAMES_SERVER), *empty, ("_EF_Mail", "v@x.test"))
        with smtp_server(DOCUMENT_NAMES_SERVER) as received:
            out, _ = site.run(body, log=[])
        assert out == page(name.rstrip(" ") if name.endswith(" ") else name), (field, out)
        assert b"s3cret" not in b"".join(m.raw for m in received) and b"PRIVATE" not in b"".join(
            m.raw for m in received)


def test_an_allow_list_that_cannot_be_read_refuses_every_post(site):
    os.mkdir(site.path("recipients.txt"))
    body = form(*BASE)
    assert site.run(body) == (unreadable_page(site.shown("recipients.txt")), 0)
    assert site.run(body + "&QUILLO_DEBUG=ON") == (unreadable_page(site.shown("recipients.txt")), 0)
    os.rmdir(site.path("recipients.txt"))
    out, _ = site.run(body + "&QUILLO_DEBUG=ON")
    assert b"<strong>ALL</strong>\r\n" in out


def test_a_body_too_large_is_refused_unread(site):
    big = form(*BASE) + "&x=" + "y" * (16 * 1024 * 1024)
    assert site.run(big) == (error_page(
        "QUILLO! ERROR 306 - REQUEST TOO LARGE<br>The form sent more than 16777216 bytes, more than a form "
        "is read."), 0)


@plain_build_only
@pytest.mark.skipif(WINDOWS, reason="wine itself does not start under a 40 MiB address-space limit")
def test_a_run_out_of_memory_still_gets_a_page(site):
    limited = ["/usr/bin/prlimit", "--as=%d" % (40 * 1024 * 1024), "--"]
    body = form(*BASE, ("QUILLO_DEBUG", "ON")) + "&x=" + "y" * (16 * 1024 * 1024 - 200)
    assert site.run(body, wrapper=limited) == (error_page("QUILLO! ERROR 603 - OUT OF MEMORY"), 0)


def test_multipart_forms_and_a_browser_visit_get_pages_through_web_servers(site):
    for web_server in (lighttpd, apache):
        with web_server(site.dir, site.resolv_conf) as port:
            status, content_type, page = post(port, "/cgi-bin/quillopro.exe", b"--x\r\n",
                                              {"Content-Type": "multipart/form-data; boundary=x"})
            assert (status, content_type) == (200, "text/html")
            assert page == error_page(
                "QUILLO! ERROR 305 - FORM NOT URL-ENCODED<br>The form was sent as multipart/form-data. Remove "
                'enctype="multipart/form-data" from its form tag: quillopro.exe reads forms sent as '
                "application/x-www-form-urlencoded, the browsers' default.").split(b"\r\n\r\n", 1)[1]
            # Apache announces no body for a visit, lighttpd an empty one.
            assert get(port, "/cgi-bin/quillopro.exe") == {
                apache: (200, "text/plain", b"Place this file in your /cgi-bin or /scripts directory\r\n"),
                lighttpd: (200, "text/html", error_page("QUILLO! ERROR 300 - QUILLO_TO UNDEFINED").split(
                    b"\r\n\r\n", 1)[1])}[web_server]
