// vandel-test-server: serves a folder over HTTPS (with Range support) on 127.0.0.1 under
// a throwaway CA, for demos and end-to-end tests. Prints the port, runs until killed.
// --cert and --key give a server certificate and key (PEM files) to use in place of fresh
// ones, so a build that trusts one CA at compile time (the demo's) can keep talking to it.
//   vandel-test-server --make-certificates DIR [--days N]
// only writes fresh ones, DIR/ca.pem, DIR/server.pem and DIR/server.key, and ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "https_server.hpp"

namespace {

void write_pem(const std::filesystem::path& path, const std::string& pem) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << pem;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

int make_certificates(const std::filesystem::path& folder, int days) {
  const auto certificates = vandel::test::make_test_certificates(days);
  std::filesystem::create_directories(folder);
  write_pem(folder / "ca.pem", certificates.ca_pem);
  write_pem(folder / "server.pem", certificates.server_cert_pem);
  write_pem(folder / "server.key", certificates.server_key_pem);
  return 0;
}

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
  std::string certificates_out;
  unsigned long port = 0;
  unsigned long days = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--make-certificates") {
      certificates_out = argv[i + 1];
    } else if (option == "--days") {
      days = std::strtoul(argv[i + 1], nullptr, 10);
    } else if (option == "--root") {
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
  if (!certificates_out.empty() && argc % 2 == 1 && days > 0 && days < 10000) {
    try {
      return make_certificates(certificates_out, static_cast<int>(days));
    } catch (const std::exception& error) {
      std::cerr << "vandel-test-server: " << error.what() << "\n";
      return 1;
    }
  }
  if (root.empty() || argc % 2 == 0 || port > 65535 || cert_file.empty() != key_file.empty() ||
      (!cert_file.empty() && !ca_out.empty())) {
    std::cerr << "usage: vandel-test-server --root DIR [--port N] [--ca-out PEM]"
                 " [--cert PEM --key PEM]\n"
                 "       vandel-test-server --make-certificates DIR [--days N]\n";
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
