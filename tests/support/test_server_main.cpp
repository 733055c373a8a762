// vandel-test-server: serves a folder over HTTPS (with Range support) on 127.0.0.1 under
// a throwaway CA, for demos and end-to-end tests. Prints the port, runs until killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "https_server.hpp"

int main(int argc, char** argv) {
  std::string root;
  std::string ca_out;
  unsigned long port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--root") {
      root = argv[i + 1];
    } else if (option == "--port") {
      port = std::strtoul(argv[i + 1], nullptr, 10);
    } else if (option == "--ca-out") {
      ca_out = argv[i + 1];
    } else {
      root.clear();
      break;
    }
  }
  if (root.empty() || argc % 2 == 0 || port > 65535) {
    std::cerr << "usage: vandel-test-server --root DIR [--port N] [--ca-out PEM]\n";
    return 2;
  }
  try {
    vandel::test::HttpsServer server(vandel::test::make_test_certificates(),
                                     static_cast<std::uint16_t>(port));
    server.serve_folder(root);
    if (!ca_out.empty()) server.write_ca(ca_out);
    std::cout << server.port() << std::endl;
    while (true) ::pause();
  } catch (const std::exception& error) {
    std::cerr << "vandel-test-server: " << error.what() << "\n";
    return 1;
  }
}
