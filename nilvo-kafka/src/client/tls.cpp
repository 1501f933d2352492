/*
 * Builds the SSL_CTX inside a KafkaTls and prints client settings for display. Both public makers
 * go through make_kafka_tls, which loads the OpenSSL functions before any other call, creates a
 * context and gives it a certificate store. The built-in roots are parsed once into a store kept
 * for the life of the process; contexts without an extra CA share it, while one with an extra CA
 * gets a store of its own.
 */
#include "nilvo-kafka/src/client/tls.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <sstream>

// Generated at build time from the system's CA bundle.
extern const char nilvo_kafka_root_pem[];
extern const unsigned long nilvo_kafka_root_pem_size;

namespace nilvo {

namespace {

// Calls below go through this table, so a newly used OpenSSL function has to be added here too.
// Macros such as SSL_CTX_set_min_proto_version have no symbol to load; the function behind them,
// here SSL_CTX_ctrl, is called instead.
#define NILVO_KAFKA_TLS_FUNCTIONS(X) \
  X(SSL_CTX_ctrl) X(SSL_CTX_free) X(SSL_CTX_new) X(SSL_CTX_set_cert_store) X(SSL_CTX_set_options) \
  X(SSL_CTX_set_verify) X(TLS_client_method) \
  X(BIO_free) X(BIO_new_mem_buf) X(ERR_clear_error) X(OPENSSL_sk_num) X(OPENSSL_sk_pop_free) X(OPENSSL_sk_value) \
  X(PEM_X509_INFO_read_bio) X(X509_INFO_free) X(X509_OBJECT_get0_X509) X(X509_STORE_add_cert) X(X509_STORE_free) \
  X(X509_STORE_get0_objects) X(X509_STORE_load_file) X(X509_STORE_new) X(X509_STORE_up_ref)
NILVO_LIBRARY_TABLE(KafkaTlsFunctions, NILVO_KAFKA_TLS_FUNCTIONS)

// libssl, loaded on first use: make_kafka_tls loads it.
NILVO_LIBRARY_ACCESS(KafkaTlsFunctions, kafka_tls_lib, "tls", "TLS")

}  // namespace


namespace {

struct Roots {
  X509_STORE* store = nullptr;
  std::size_t count = 0;
};

const Roots& builtin_roots() {
  // A static local is initialised once, even when several threads arrive together.
  static const Roots roots = [] {
    Roots r;
    r.store = kafka_tls_lib().X509_STORE_new();
    BIO* bio = kafka_tls_lib().BIO_new_mem_buf(nilvo_kafka_root_pem, static_cast<int>(nilvo_kafka_root_pem_size));
    STACK_OF(X509_INFO)* infos = kafka_tls_lib().PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    kafka_tls_lib().BIO_free(bio);
    if (infos != nullptr) {
      for (int i = 0; i < kafka_tls_lib().OPENSSL_sk_num(ossl_check_const_X509_INFO_sk_type(infos)); ++i) {
        auto* info = static_cast<X509_INFO*>(
            kafka_tls_lib().OPENSSL_sk_value(ossl_check_const_X509_INFO_sk_type(infos), i));
        // An entry may hold a key or CRL and no certificate. The store takes its own reference to
        // each certificate, so infos can be freed afterwards.
        if (info->x509 != nullptr && kafka_tls_lib().X509_STORE_add_cert(r.store, info->x509) == 1) ++r.count;
      }
      kafka_tls_lib().OPENSSL_sk_pop_free(ossl_check_X509_INFO_sk_type(infos),
                                          ossl_check_X509_INFO_freefunc_type(kafka_tls_lib().X509_INFO_free));
    }
    // Errors left in this thread's queue could make a later SSL_get_error misjudge an unrelated
    // call.
    kafka_tls_lib().ERR_clear_error();
    return r;
  }();
  return roots;
}

}  // namespace

KafkaTls::~KafkaTls() { kafka_tls_lib().SSL_CTX_free(ctx_); }

std::size_t kafka_builtin_root_count() { return builtin_roots().count; }

std::shared_ptr<const KafkaTls> make_kafka_tls(const std::string& extra_ca_file) {
  if (std::string error; kafka_tls_lib(error) == nullptr) return nullptr;
  SSL_CTX* ctx = kafka_tls_lib().SSL_CTX_new(kafka_tls_lib().TLS_client_method());
  if (ctx == nullptr) return nullptr;
  kafka_tls_lib().SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  kafka_tls_lib().SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MAX_PROTO_VERSION, TLS1_3_VERSION, nullptr);
  kafka_tls_lib().SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  X509_STORE* store = builtin_roots().store;
  if (!extra_ca_file.empty()) {
    // A store of its own, so the extra CA never reaches other clients.
    store = kafka_tls_lib().X509_STORE_new();
    // The get0 results are borrowed and must not be freed here. Objects that are not certificates,
    // such as CRLs, yield null and are passed over.
    STACK_OF(X509_OBJECT)* objects = kafka_tls_lib().X509_STORE_get0_objects(builtin_roots().store);
    for (int i = 0; i < kafka_tls_lib().OPENSSL_sk_num(ossl_check_const_X509_OBJECT_sk_type(objects)); ++i)
      if (X509* cert = kafka_tls_lib().X509_OBJECT_get0_X509(static_cast<X509_OBJECT*>(
              kafka_tls_lib().OPENSSL_sk_value(ossl_check_const_X509_OBJECT_sk_type(objects), i)));
          cert != nullptr)
        kafka_tls_lib().X509_STORE_add_cert(store, cert);
    // The context does not own the store until SSL_CTX_set_cert_store has run, so a failed load
    // has to free both.
    if (kafka_tls_lib().X509_STORE_load_file(store, extra_ca_file.c_str()) != 1) {
      kafka_tls_lib().X509_STORE_free(store);
      kafka_tls_lib().SSL_CTX_free(ctx);
      return nullptr;
    }
    kafka_tls_lib().SSL_CTX_set_cert_store(ctx, store);
  } else {
    // The context takes over one reference and drops it when freed. Without this extra one, the
    // first KafkaTls destroyed could free the roots that builtin_roots still points to.
    kafka_tls_lib().X509_STORE_up_ref(store);
    kafka_tls_lib().SSL_CTX_set_cert_store(ctx, store);
  }
  kafka_tls_lib().SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return std::shared_ptr<const KafkaTls>(new KafkaTls(ctx));
}

std::shared_ptr<const KafkaTls> kafka_tls() { return make_kafka_tls(""); }

std::shared_ptr<const KafkaTls> kafka_tls_with_test_ca(const std::string& ca_file) {
  return make_kafka_tls(ca_file);
}

// Two brokers with TLS and PLAIN give, for example, "brokers=a:9092,b:9092 tls=on sasl=PLAIN
// user=u"; without SASL the text ends after the tls part.
std::string describe_settings(const KafkaClientSettings& settings) {
  std::ostringstream out;
  out << "brokers=";
  for (std::size_t i = 0; i < settings.brokers.size(); ++i) out << (i ? "," : "") << settings.brokers[i];
  out << " tls=" << (settings.tls ? "on" : "off");
  if (settings.sasl) {
    const char* mech = settings.sasl->mechanism == KafkaSaslMechanism::Plain         ? "PLAIN"
                       : settings.sasl->mechanism == KafkaSaslMechanism::ScramSha256 ? "SCRAM-SHA-256"
                                                                                     : "SCRAM-SHA-512";
    out << " sasl=" << mech << " user=" << settings.sasl->user;
  }
  return out.str();
}

}  // namespace nilvo
