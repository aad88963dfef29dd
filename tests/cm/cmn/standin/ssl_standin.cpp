// A stand-in libssl.so for the loader's test: it exports the first two names the layer
// looks up and nothing else, as a broken or foreign library would.
extern "C" {
int   OPENSSL_init_ssl(unsigned long long, const void *) { return 1; }
void *SSL_CTX_new(const void *) { return nullptr; }
}
