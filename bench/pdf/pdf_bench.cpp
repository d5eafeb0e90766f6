// Driver of the benchmark script.
//   pdf_bench page <content.html> <page.html>   writes the filled report page
//   pdf_bench session <content.html> <file name>
//     one createpdf request for each line read, as the PDFs of one session; prints the seconds
//     of each as "TOOK <s>" among the command's own lines; at the end of the input the kept
//     browser closes
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "page_templates.hpp"
#include "pdf_commands.hpp"

namespace {

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

constexpr const char* kHeader = "<div>Patient: Bench Sample, Case 1001</div>";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: pdf_bench page|session <content.html> <page.html|file name>\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string content = slurp(argv[2]);
  if (mode == "page") {
    shell::pdf::PageFill fill{"", 28, 20, kHeader, "", content};
    std::ofstream(argv[3], std::ios::binary) << shell::pdf::fill_page_template(shell::pdf::PageTemplate::LabReport, fill);
    return 0;
  }
  fw::Invocation call;
  call.command = "createpdf";
  call.args = {{"content", content}, {"header", kHeader}, {"footer", ""}, {"fileName", argv[3]},
               {"bgImage", ""},      {"headerHeight", 28}, {"footerHeight", 20}};
  int status = 0;
  for (std::string line; status == 0 && std::getline(std::cin, line);) {
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = shell::pdf::create_pdf(call);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cerr << outcome.text << "\n";
    if (!outcome.ok) status = 1;
    else std::printf("TOOK %.3f\n", took.count());
    std::fflush(stdout);
  }
  shell::pdf::close_kept_browser();
  return status;
}
