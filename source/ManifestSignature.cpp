/*
 * Creates Ed25519 key pairs in PEM form, signs a manifest's bytes and checks such a signature
 * against a list of trusted public keys, all through OpenSSL. A signature travels as one line of
 * 88 base64 characters holding its 64 bytes: SignManifest writes that line with a newline, and
 * SignatureBytes turns it back into bytes for SigningKeyOf. OpenSSL objects are held in unique_ptr
 * types whose deleters call the matching free function, so every exit path releases them.
 */
#include "source/ManifestSignature.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "util/Failure.h"
#include "util/Strings.h"

namespace tv {

namespace {

constexpr size_t SignatureSize = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// BIO_new_mem_buf reads the string's buffer in place without copying, so the string must outlive
// the returned BIO; a null BIO comes back on failure.
Bio MemoryBio(const std::string& text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// The data pointer belongs to the BIO, so the text is copied out before the BIO is freed.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

bool IsEd25519(const Key& key) {
    return key && EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519;
}

// Unlike IsPublicSigningKey, an unreadable or non-Ed25519 key throws Failure instead of returning
// false.
Key PublicKey(const std::string& pem) {
    Bio bio = MemoryBio(pem);
    Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!IsEd25519(key)) throw Failure("Ein eingebauter Schlüssel ist kein öffentlicher Ed25519-Schlüssel.");
    return key;
}

// The signature's bytes from its file's text; empty when it is not base64 of 64 bytes.
std::string SignatureBytes(const std::string& text) {
    const std::string line = TrimControl(text);
    // 64 bytes are 88 base64 characters, the last two "=" padding.
    if (line.size() != 88) return "";
    // EVP_DecodeBlock does not drop padding: 88 characters decode to 88 / 4 * 3 = 66 bytes, the
    // last two coming from the "==" padding, so 66 is required and only the first 64 are kept.
    unsigned char decoded[66] = {};
    if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(line.data()), 88) != 66) return "";
    return std::string(reinterpret_cast<const char*>(decoded), SignatureSize);
}

} // namespace

bool IsPublicSigningKey(const std::string& pem) {
    Bio bio = MemoryBio(pem);
    return IsEd25519(Key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr));
}

KeyPair MakeSigningKeys() {
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    // keygen_init and keygen report failure with a value of 0 or below, hence the <= 0 checks.
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_keygen(context.get(), &made) <= 0)
        throw Failure("Es kann kein Ed25519-Schlüsselpaar erzeugt werden.");
    const Key key(made);
    Bio privateBio(BIO_new(BIO_s_mem())), publicBio(BIO_new(BIO_s_mem()));
    // The private key is written with no cipher, so its PEM carries no passphrase.
    if (!privateBio || !publicBio ||
        PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1)
        throw Failure("Das Schlüsselpaar kann nicht geschrieben werden.");
    // Returned as the private PEM first, then the public PEM.
    return {BioText(privateBio.get()), BioText(publicBio.get())};
}

std::string SignManifest(const std::string& manifest, const std::string& privatePem) {
    Bio bio = MemoryBio(privatePem);
    const Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!IsEd25519(key)) throw Failure("Der Schlüssel ist kein privater Ed25519-Schlüssel.");
    const Context context(EVP_MD_CTX_new());
    unsigned char signature[SignatureSize] = {};
    // The call must report exactly 64 bytes in size, or signing counts as failed.
    size_t size = sizeof signature;
    // Ed25519 signs the message itself, in one call, without a separate digest.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) != 1 ||
        size != SignatureSize)
        throw Failure("Das Paketverzeichnis kann nicht signiert werden.");
    // 64 bytes encode to 88 characters; the 89th slot holds the terminating NUL that
    // EVP_EncodeBlock writes.
    unsigned char text[89] = {};
    EVP_EncodeBlock(text, signature, static_cast<int>(SignatureSize));
    return std::string(reinterpret_cast<const char*>(text), 88) + "\n";
}

int SigningKeyOf(const std::string& manifest, const std::string& signatureText,
                 const std::vector<std::string>& trustedPems) {
    // Decoded once before the loop; an unreadable signature still lets each trusted PEM be parsed,
    // so a damaged trusted key throws even then.
    const std::string signature = SignatureBytes(signatureText);
    // Gives the index of the first trusted key that verifies, e.g. 1 when only the second key
    // matches, and -1 when none does or the signature is unreadable.
    for (size_t i = 0; i < trustedPems.size(); ++i) {
        const Key key = PublicKey(trustedPems[i]);
        if (signature.empty()) continue;
        const Context context(EVP_MD_CTX_new());
        if (context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), reinterpret_cast<const unsigned char*>(manifest.data()),
                             manifest.size()) == 1)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace tv
