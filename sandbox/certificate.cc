/*
 * Builds a throwaway TLS identity with OpenSSL: a fresh key, a certificate signed by that same
 * key, and both as PEM text. Extensions go in before signing, because the signature covers them.
 * The text is gathered in memory BIOs and copied out before these are freed, so the caller
 * receives plain strings and no OpenSSL object. The file-writing variant runs the same steps with
 * no DNS names, then stores the two texts.
 */
#include "sandbox/certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "text/files.h"

namespace kestrune::sandbox {
namespace {

// The pointer leads into the BIO's own buffer, so the bytes are copied here, while the BIO is
// still alive.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 && data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// X509_add_ext stores a copy, so the extension made here is freed on both paths; freeing null does
// nothing. The -1 appends it after those already present.
bool AddExtension(X509* cert, X509V3_CTX& ctx, const char* name, const std::string& value) {
  X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &ctx, name, value.c_str());
  const bool ok = e && X509_add_ext(cert, e, -1);
  X509_EXTENSION_free(e);
  return ok;
}

}  // namespace

bool MakeSelfSignedCertificate(const std::vector<std::string>& dnsNames,
                               SelfSignedCertificate& out) {
  // An elliptic-curve key: made in a millisecond, where an RSA key of a safe size takes many.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Offsets in seconds from now. The hour in the past keeps a peer whose clock runs slightly
    // behind from refusing the certificate as not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject, which together with CA:TRUE below lets a client load this one
    // certificate as its authority.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::string names = "IP:127.0.0.1";
    for (const std::string& dns : dnsNames) names += ",DNS:" + dns;
    ok = AddExtension(cert, ctx, "subjectAltName", names) &&
         AddExtension(cert, ctx, "basicConstraints", "critical,CA:TRUE") &&
         X509_sign(cert, key, EVP_sha256()) > 0;
  }
  BIO* certBio = BIO_new(BIO_s_mem());
  BIO* keyBio = BIO_new(BIO_s_mem());
  ok = ok && certBio && keyBio && PEM_write_bio_X509(certBio, cert) &&
       PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (ok) {
    out.certificatePem = BioText(certBio);
    out.keyPem = BioText(keyBio);
    ok = !out.certificatePem.empty() && !out.keyPem.empty();
  }
  BIO_free(certBio);
  BIO_free(keyBio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

bool WriteSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
  SelfSignedCertificate made;
  return MakeSelfSignedCertificate({}, made) && WriteFileBytes(certPath, made.certificatePem) &&
         WriteFileBytes(keyPath, made.keyPem);
}

}  // namespace kestrune::sandbox
