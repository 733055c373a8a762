// vandel-test-server: serves a folder over HTTPS (with Range support) on 127.0.0.1 under
// a throwaway CA, for demos and end-to-end tests. Prints the port, runs until killed.
// --cert and --key give a server certificate and key (PEM files) to use in place of fresh
// ones, so a build that trusts one CA at compile time (the demo's) can keep talking to it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "https_server.hpp"

namespace {

std::string read_pem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  std::string ca_out;
  std::string cert_file;
  std::string key_file;
  unsigned long port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--root") {
      root = argv[i + 1];
    } else if (option == "--port") {
      port = std::strtoul(argv[i + 1], nullptr, 10);
    } else if (option == "--ca-out") {
      ca_out = argv[i + 1];
    } else if (option == "--cert") {
      cert_file = argv[i + 1];
    } else if (option == "--key") {
      key_file = argv[i + 1];
    } else {
      root.clear();
      break;
    }
  }
  if (root.empty() || argc % 2 == 0 || port > 65535 || cert_file.empty() != key_file.empty() ||
      (!cert_file.empty() && !ca_out.empty())) {
    std::cerr << "usage: vandel-test-server --root DIR [--port N] [--ca-out PEM]"
                 " [--cert PEM --key PEM]\n";
    return 2;
  }
  try {
    vandel::test::TestCertificates certificates;
    if (cert_file.empty()) {
      certificates = vandel::test::make_test_certificates();
    } else {
      certificates.server_cert_pem = read_pem(cert_file);
      certificates.server_key_pem = read_pem(key_file);
    }
    vandel::test::HttpsServer server(certificates, static_cast<std::uint16_t>(port));
    server.serve_folder(root);
    if (!ca_out.empty()) server.write_ca(ca_out);
    std::cout << server.port() << std::endl;
    while (true) ::pause();
  } catch (const std::exception& error) {
    std::cerr << "vandel-test-server: " << error.what() << "\n";
    return 1;
  }
}
