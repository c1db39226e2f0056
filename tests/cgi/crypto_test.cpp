// The crypto seam with the real library: SHA-256 against the FIPS 180-2
// vectors, and RSA signatures compared byte for byte with what the openssl
// command makes from the same key and data, including the keys that must
// sign nothing (encrypted, too short, not RSA, not a key).
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/private_key_der.h"

namespace quillo::platform {
namespace {

std::string Hex(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

// A 1024-bit RSA key, the shortest that signs, as PKCS#8 and as PKCS#1.
constexpr std::string_view kRsa1024 =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdQIBADANBgkqhkiG9w0BAQEFAASCAl8wggJbAgEAAoGBAMICOJZIdNwyFoBB\n"
    "sxKSCQti1Nfn5YHn+IIqLz8WFpC/if3xUE9Fy8LIXgEDkDMQxvGLTh30ivx/fBJU\n"
    "0aIyb3xwNq1KvlsocFeGnKZiNgnEq3sYOeohECMHYloO15jc4vxgFZGq4KwwTVdH\n"
    "Mh+pThwpnZ2DL/td72ZOfPdq2oXXAgMBAAECgYAeIgAt/1T/OlxaUVoB4WK8PP54\n"
    "BlGUSrZDaU/rSX/5vXYuVgO2PE34k+xd1fLYq5tqustIRcosi5R2uGvS+GhuMw8s\n"
    "pQeCAEKj6HaJ4aEaksJbQZeqOPeDQs8Qb7Zi4iyQWK9VaKMl1rWuDh+GCUeVWXcZ\n"
    "Pxt308l9Eq2odQhu4QJBAO64WESsP08HBYlta/VdclGDxcW129xeR24lqSr5k/DX\n"
    "cbNlSgktQQ5xQFeDxzqpoTEBz5owwPrltWG3JPt3vEcCQQDQDVdoZxbZrANrGmVA\n"
    "R+y8fmY6OR0qkhzuAkl0W4B4EWnl6ZgJTdn/ChHCpfdvLiJ3usvRSbLFyxJTcOmu\n"
    "agHxAkAY0uSi54KB1koWG2HRlxEPNvO29o1RYiBtbM8ln+RpdA3nyM2lHKaaON6m\n"
    "+xYZnJAdh4GuGAnJTV/KNIBNAgt7AkA3xVvJANl/QD0qWMkLkjxDyx5cPTM0Vjar\n"
    "FrHaHy0xAnoAx72ZwOTPGUPpidPqWdOjhM9eKwNhQi6Hb500w/YBAkBBvU7rF0u5\n"
    "vbzc85LQ5ttRsQfzg/5O7331EqmXaMybecQqt2yrOd/fwxXEm6Ipsvu0usasjiyq\n"
    "/+wZuYcVhs0X\n"
    "-----END PRIVATE KEY-----\n";
constexpr std::string_view kRsa1024Pkcs1 =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIICWwIBAAKBgQDCAjiWSHTcMhaAQbMSkgkLYtTX5+WB5/iCKi8/FhaQv4n98VBP\n"
    "RcvCyF4BA5AzEMbxi04d9Ir8f3wSVNGiMm98cDatSr5bKHBXhpymYjYJxKt7GDnq\n"
    "IRAjB2JaDteY3OL8YBWRquCsME1XRzIfqU4cKZ2dgy/7Xe9mTnz3atqF1wIDAQAB\n"
    "AoGAHiIALf9U/zpcWlFaAeFivDz+eAZRlEq2Q2lP60l/+b12LlYDtjxN+JPsXdXy\n"
    "2KubarrLSEXKLIuUdrhr0vhobjMPLKUHggBCo+h2ieGhGpLCW0GXqjj3g0LPEG+2\n"
    "YuIskFivVWijJda1rg4fhglHlVl3GT8bd9PJfRKtqHUIbuECQQDuuFhErD9PBwWJ\n"
    "bWv1XXJRg8XFtdvcXkduJakq+ZPw13GzZUoJLUEOcUBXg8c6qaExAc+aMMD65bVh\n"
    "tyT7d7xHAkEA0A1XaGcW2awDaxplQEfsvH5mOjkdKpIc7gJJdFuAeBFp5emYCU3Z\n"
    "/woRwqX3by4id7rL0UmyxcsSU3DprmoB8QJAGNLkoueCgdZKFhth0ZcRDzbztvaN\n"
    "UWIgbWzPJZ/kaXQN58jNpRymmjjepvsWGZyQHYeBrhgJyU1fyjSATQILewJAN8Vb\n"
    "yQDZf0A9KljJC5I8Q8seXD0zNFY2qxax2h8tMQJ6AMe9mcDkzxlD6YnT6lnTo4TP\n"
    "XisDYUIuh2+dNMP2AQJAQb1O6xdLub283POS0ObbUbEH84P+Tu999RKpl2jMm3nE\n"
    "Krdsqznf38MVxJuiKbL7tLrGrI4sqv/sGbmHFYbNFw==\n"
    "-----END RSA PRIVATE KEY-----\n";
// The same key encrypted with the passphrase "secret".
constexpr std::string_view kRsa1024Encrypted =
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
    "MIIC3TBXBgkqhkiG9w0BBQ0wSjApBgkqhkiG9w0BBQwwHAQIMfZn7lXmpuMCAggA\n"
    "MAwGCCqGSIb3DQIJBQAwHQYJYIZIAWUDBAEqBBB9AJxTQxbBkPtt4yYjBj/aBIIC\n"
    "gLwIVtbprkN88cKHY/ym0ociihAxP0VsqTIhYfjb+z3h6vUZtjoeMeedP9zq0PHe\n"
    "74YteUylhPINX/KbAQia2NQccPiKxMg0IlexMIE2cITtl6NL0auBMBC6OSzQM9Qw\n"
    "VNqlKHf6aZJHzcP5DGi3GCC8u2hbfdSXCLgadEmJSbLQfbWRfjQVCKIZ5xLynuZR\n"
    "WbHVMF/9UdJ+AvOlyh96vz40XkNRZJ39Ecu0ngFZPhfwTVouLg9XacuEGctfTKd3\n"
    "MEmHiCg2fGcXoahr+uV4IfFyoR8KGO2S8ikTxo/7stAzx980BeD7jKHCyvAcqw/o\n"
    "qYoyZ5BycatNGjo3gaAVpF3Ax9GvVHVZ9Nx7jb6dFlCdWjoPW6Rv6MQyPU+nEnIN\n"
    "+JA8Kl/PNJJLFNLHJpToCTK12W127CV91FfAWBzoylQqYFr3msT7W27ASOpA9EcY\n"
    "ijQ9KGikq9e+/Eu2QFAQ+HcI524BEx3dboUzrqR6/dSYaq0KpUoJdM/AJS3zxUgR\n"
    "zdUucai+wbcSDGNQsxarX4qGEhAS/ESRDNUsbsVZIBQhoFp6usdRWZJEnfzTLWqN\n"
    "jfEj/HeRpnY09NKPHDp5P1A1cCU2e4GV32A0ngXia0GcAmV69aOQbegCeQH7bCBS\n"
    "XZGePIYjU2dWMBBhzWlYL4qilaqCtZaSdiBQH88hiYAdO2SKOrQiMWWqUwtW28rg\n"
    "054Fgw4Px4dizwdL7kKQ/QSudFAiDAgIIpfv3EQcM4IplKHAUXzMmVASEaBeUdiv\n"
    "XIs6Ok1euTBc7+lfEt5JuOVi2OwaW1gJH6iNrYnN86aivmsZn0seAvVnNQvfoqW/\n"
    "RkFly++4XDCfXI++GJO5Z/c=\n"
    "-----END ENCRYPTED PRIVATE KEY-----\n";
constexpr std::string_view kRsa512 =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIBVQIBADANBgkqhkiG9w0BAQEFAASCAT8wggE7AgEAAkEA3zU3CIgJA4OCU1U5\n"
    "INtwIQ+UQgqep3iWHy/peQHPDofn82FjQY3rm7uSWHPxt/jO7ii0KVxxVAA+5z/8\n"
    "ZfNohwIDAQABAkBx1wE/f6ohOaRxfgjKAkE5C2oRGLt8LJtcQqJwDgUdoi1Jl/qy\n"
    "vhFvbGAyETFrnDqvvQ/CSbR+vGq5eqlv1zzBAiEA8Sd0j91o0W/deaEw8ffwV54V\n"
    "cToGP+TUCLBF1jCI3acCIQDs8u4WVRrE2syVXo2MId77pOhWQ22jhq28eBUzhhE6\n"
    "IQIgIVKyaK7PrSEoGYaMnOMF8xWFIQBDnNCh/BFflRlf0EECIQCAiNtsk+f8h3BZ\n"
    "SrxgGvOZ8H/0Y4lzHpjaVw2xMHXh4QIhAKhG+nr1ggCIZMUxrJWxZZ4mGdmGPs1B\n"
    "fTAaH+GnNAgz\n"
    "-----END PRIVATE KEY-----\n";
constexpr std::string_view kEcP256 =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgOrdPlkQXJyu+V/u+\n"
    "8RjVY0aSz2+ZuH6AZ1Fe+aFsEsqhRANCAASGKPBb6gxeJtdUg9KYlyDpsS5d6vex\n"
    "yxIf5isCRceN2IeujoJsC6Jcov1v5MGAS+rOmi0e/ojMM2uhhRMwwzxU\n"
    "-----END PRIVATE KEY-----\n";

TEST(Sha256, MatchesTheStandardsVectors) {
  const struct {
    std::string_view data;
    std::string_view digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Sha256(c.data)), c.digest) << c.data;
}

TEST(HmacSha256, MatchesTheRfc4231Vectors) {
  EXPECT_EQ(Hex(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the hash's block is hashed first.
  EXPECT_EQ(
      Hex(HmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// printf quillo | openssl dgst -sha256 -sign k1024.pem | xxd -p
constexpr std::string_view kSignatureOfQuillo =
    "b5cbe9a3885908d077857956ace6a85a9a0b7c0917b949f58570c2bf44a47b6e6ebe63760f67ef0f3fc07bc9c4366ea965120d4a"
    "45c6a6a3"
    "886ed5f830123f3e6de6070edf769033a83ed366d77d32212cceebc75e24b66c2fb92a231ae28fd3ec2ec6d17d14b9a8bc1e8d1e"
    "20a93b2a"
    "216e8b402c416501a2d714585b1f1693";

TEST(RsaSha256Sign, SignsWithAnUnencryptedRsaKeyOfAtLeast1024Bits) {
  const struct {
    const char* what;
    std::string_view pem;
    std::optional<std::string_view> signature;
  } cases[] = {
      {"PKCS#8", kRsa1024, kSignatureOfQuillo},
      {"PKCS#1", kRsa1024Pkcs1, kSignatureOfQuillo},
      {"encrypted", kRsa1024Encrypted, std::nullopt},
      {"512 bits", kRsa512, std::nullopt},
      {"not RSA", kEcP256, std::nullopt},
      {"cut short", kRsa1024.substr(0, 300), std::nullopt},
      {"no key", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> signature = RsaSha256Sign(c.pem, "quillo");
    if (c.signature) {
      ASSERT_TRUE(signature.has_value()) << c.what;
      EXPECT_EQ(Hex(*signature), *c.signature) << c.what;
    } else {
      EXPECT_FALSE(signature.has_value()) << c.what;
    }
  }
}

TEST(RsaKeyOfPkcs8, TakesTheKeyOutOfAnRsaPrivateKeyInfoOnly) {
  const std::string rsa_oid("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x05\x00", 13);
  const std::string ec_oid("\x06\x07\x2a\x86\x48\xce\x3d\x02\x01", 9);
  const auto info = [](const std::string& algorithm, const std::string& key) {
    const std::string body = std::string("\x02\x01\x00", 3) + "\x30" + char(algorithm.size()) + algorithm +
                             "\x04" + char(key.size()) + key;
    return "\x30" + std::string(1, char(body.size())) + body;
  };
  const std::string whole = info(rsa_oid, "KEY");
  const std::string long_form = "\x30\x81" + whole.substr(1);  // the same length in the long form
  const struct {
    const char* what;
    std::string der;
    std::optional<std::string> key;
  } cases[] = {
      {"RSA", whole, "KEY"},
      {"a length in the long form", long_form, "KEY"},
      {"EC", info(ec_oid, "KEY"), std::nullopt},
      {"cut short", whole.substr(0, whole.size() - 1), std::nullopt},
      {"bytes after it", whole + "x", std::nullopt},
      {"not a sequence", "\x04\x03KEY", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RsaKeyOfPkcs8(c.der), c.key) << c.what;
}

}  // namespace
}  // namespace quillo::platform
