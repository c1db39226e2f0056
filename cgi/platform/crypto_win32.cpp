// SHA-256 and RSA signatures behind the crypto seam, with the Windows
// CryptoAPI; see crypto.h. A PEM key is decoded to DER, PKCS#8 unwrapped by
// hand (private_key_der.cpp: wine cannot decode PKCS_PRIVATE_KEY_INFO), the
// PKCS#1 key decoded into a PRIVATEKEYBLOB and imported into an ephemeral
// RSA/AES provider. CryptoAPI writes signatures little-endian: they are
// reversed into the big-endian bytes RFC 8017 defines.
#include <windows.h>
// windows.h first: wincrypt.h needs its types.
#include <wincrypt.h>

#include <algorithm>
#include <climits>

#include "platform/crypto.h"
#include "platform/private_key_der.h"

namespace quillo::platform {
namespace {

// RFC 8301 3.2: verifiers refuse RSA keys shorter than 1024 bits.
constexpr DWORD kMinRsaBits = 1024;
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

class Provider {
 public:
  Provider() { CryptAcquireContextW(&handle_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT); }
  ~Provider() {
    if (handle_ != 0) CryptReleaseContext(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  HCRYPTPROV get() const { return handle_; }

 private:
  HCRYPTPROV handle_ = 0;
};

class Hash {
 public:
  Hash(const Provider& provider, std::string_view data) {
    if (provider.get() == 0 || data.size() > ULONG_MAX ||
        !CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, &handle_)) {
      handle_ = 0;
      return;
    }
    if (!CryptHashData(handle_, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()),
                       0)) {
      CryptDestroyHash(handle_);
      handle_ = 0;
    }
  }
  ~Hash() {
    if (handle_ != 0) CryptDestroyHash(handle_);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  HCRYPTHASH get() const { return handle_; }

 private:
  HCRYPTHASH handle_ = 0;
};

// The DER bytes of the PEM's one block, PKCS#8 unwrapped; nothing for an
// encrypted key or anything but an RSA private key.
std::optional<std::string> Pkcs1Der(std::string_view pem) {
  // A key cut short lacks its END line; CryptStringToBinaryA would decode
  // what there is.
  const bool pkcs8 = pem.find("-----BEGIN PRIVATE KEY-----") != std::string_view::npos &&
                     pem.find("-----END PRIVATE KEY-----") != std::string_view::npos;
  const bool pkcs1 = pem.find("-----BEGIN RSA PRIVATE KEY-----") != std::string_view::npos &&
                     pem.find("-----END RSA PRIVATE KEY-----") != std::string_view::npos;
  if ((!pkcs8 && !pkcs1) || pem.find("ENCRYPTED") != std::string_view::npos || pem.size() > ULONG_MAX)
    return std::nullopt;
  DWORD length = 0;
  const auto size = static_cast<DWORD>(pem.size());
  if (!CryptStringToBinaryA(pem.data(), size, CRYPT_STRING_BASE64HEADER, nullptr, &length, nullptr, nullptr))
    return std::nullopt;
  std::string der(length, '\0');
  if (!CryptStringToBinaryA(pem.data(), size, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                            &length, nullptr, nullptr))
    return std::nullopt;
  der.resize(length);
  return pkcs8 ? RsaKeyOfPkcs8(der) : std::optional<std::string>(der);
}

// The key as the provider's PRIVATEKEYBLOB, at least kMinRsaBits long.
std::optional<std::string> PrivateKeyBlob(std::string_view pem) {
  const std::optional<std::string> der = Pkcs1Der(pem);
  if (!der || der->size() > ULONG_MAX) return std::nullopt;
  BYTE* blob = nullptr;
  DWORD length = 0;
  if (!CryptDecodeObjectEx(kEncoding, PKCS_RSA_PRIVATE_KEY, reinterpret_cast<const BYTE*>(der->data()),
                           static_cast<DWORD>(der->size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &blob, &length))
    return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(blob), length);
  LocalFree(blob);
  if (bytes.size() < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY)) return std::nullopt;
  RSAPUBKEY facts{};
  memcpy(&facts, bytes.data() + sizeof(BLOBHEADER), sizeof facts);
  if (facts.bitlen < kMinRsaBits) return std::nullopt;
  return bytes;
}

}  // namespace

std::string Sha256(std::string_view data) {
  const Provider provider;
  const Hash hash(provider, data);
  if (hash.get() == 0) return {};
  std::string digest(32, '\0');
  DWORD length = static_cast<DWORD>(digest.size());
  if (!CryptGetHashParam(hash.get(), HP_HASHVAL, reinterpret_cast<BYTE*>(digest.data()), &length, 0))
    return {};
  digest.resize(length);
  return digest;
}

std::optional<std::string> RsaSha256Sign(std::string_view private_key_pem, std::string_view data) {
  const std::optional<std::string> blob = PrivateKeyBlob(private_key_pem);
  if (!blob) return std::nullopt;
  const Provider provider;
  HCRYPTKEY key = 0;
  if (provider.get() == 0 || !CryptImportKey(provider.get(), reinterpret_cast<const BYTE*>(blob->data()),
                                             static_cast<DWORD>(blob->size()), 0, 0, &key))
    return std::nullopt;
  const Hash hash(provider, data);
  std::optional<std::string> signature;
  DWORD length = 0;
  if (hash.get() != 0 && CryptSignHashW(hash.get(), AT_KEYEXCHANGE, nullptr, 0, nullptr, &length)) {
    std::string bytes(length, '\0');
    if (CryptSignHashW(hash.get(), AT_KEYEXCHANGE, nullptr, 0, reinterpret_cast<BYTE*>(bytes.data()),
                       &length)) {
      bytes.resize(length);
      std::reverse(bytes.begin(), bytes.end());
      signature = std::move(bytes);
    }
  }
  CryptDestroyKey(key);
  return signature;
}

// The admin command, which needs it, is not built for Windows yet.
std::optional<RsaPublicKey> RsaPublicKeyOf(std::string_view /*private_key_pem*/) { return std::nullopt; }

}  // namespace quillo::platform
