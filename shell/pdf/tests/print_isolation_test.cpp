// The print tab loads nothing but its own page: stored text in a report can neither
// print a local file, reach a local server, run a handler of its own, nor break out of
// the background value.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "pdf_commands.hpp"
#include "pdf_test_support.hpp"

namespace {

using namespace pdftest;
using nlohmann::json;

// A loopback HTTP server that answers every request with a small page and counts them.
class CountingServer {
 public:
  // Port 0 from the zeroed address lets the kernel choose a free port, and getsockname reads the
  // choice back for url(). The thread starts last, once the socket listens and both fields are
  // set, so serve() never sees them half made.
  CountingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~CountingServer() {
    // The flag has to be set before the join, or serve() would loop for ever. The socket is closed
    // only after the join, so the thread never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;

  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit brings the loop back to stop_ even when nobody connects; a timeout and an
      // error both just go round again.
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Counted on accept, before a byte is read, so even a connection that sends nothing shows up
      // in requests().
      ++requests_;
      char buffer[4096];
      (void)::recv(client, buffer, sizeof buffer, 0);
      // The body is 17 letters and a newline, which makes the 18 of Content-Length. Its text would
      // appear in the PDF if a frame showed this page.
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 18\r\nConnection: close\r\n\r\nServerPageReached\n";
      (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
};

class PrintIsolation : public PdfHome {};

TEST_F(PrintIsolation, ReportTextReachesNoFileServerOrScript) {
  const fs::path settings = root_.path() / "ostrel.conf";
  testsupport::write_file(settings, "db_passphrase = SettingsSecret42\n");
  CountingServer server;
  const std::string secret_uri = "file://" + settings.string();
  // Each element tries one way out of the page. The first image has an empty data: address, which
  // is no picture, so its error handler would be due without any network access.
  const std::string content =
      "<p>VisibleReportText</p>"
      "<img src=\"data:,\" onerror=\"document.body.insertAdjacentHTML('afterbegin', '<h1>HandlerRanMarker</h1>')\">"
      "<iframe src=\"" + secret_uri + "\" width=\"600\" height=\"100\"></iframe>"
      "<object data=\"" + secret_uri + "\" type=\"text/plain\" width=\"600\" height=\"100\"></object>"
      "<img src=\"" + server.url("/picture.png") + "\">"
      "<iframe src=\"" + server.url("/frame") + "\"></iframe>"
      "<link rel=\"stylesheet\" href=\"" + server.url("/style.css") + "\">"
      "<style>@import url(\"" + server.url("/import.css") + "\"); p { background: url(\"" +
      server.url("/paper.png") + "\"); }</style>";
  // Closes the url("...") and the <style> element to run its own script.
  const std::string breaking_background =
      "x\"); } </style><script>document.addEventListener('DOMContentLoaded', function () {"
      " document.body.insertAdjacentHTML('afterbegin', '<h1>ScriptRanMarker</h1>'); });</script><style>p { a: url(\"";
  const json args = {{"content", content},     {"header", "<div>HeaderText</div>"}, {"footer", ""},
                     {"fileName", "isolated"}, {"bgImage", breaking_background},    {"headerHeight", 28},
                     {"footerHeight", 20}};
  const auto outcome = shell::pdf::create_pdf(call("createpdf", args));
  ASSERT_TRUE(outcome.ok) << outcome.text;

  const std::string text = PrintedPdf(downloads() / "isolated.pdf").page_text(1);
  // The control for the checks below: a blank page would also lack the four markers, so the
  // report's own text has to be there.
  EXPECT_NE(text.find("VisibleReportText"), std::string::npos) << text;
  EXPECT_EQ(text.find("SettingsSecret42"), std::string::npos) << text;
  EXPECT_EQ(text.find("ServerPageReached"), std::string::npos) << text;
  EXPECT_EQ(text.find("ScriptRanMarker"), std::string::npos) << text;
  EXPECT_EQ(text.find("HandlerRanMarker"), std::string::npos) << text;
  // Catches the loads that leave no text on the page, such as the picture, the style sheets and
  // the paragraph background.
  EXPECT_EQ(server.requests(), 0);
}

}  // namespace
