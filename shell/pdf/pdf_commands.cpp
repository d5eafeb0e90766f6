#include "pdf_commands.hpp"

#include "command_args.hpp"
#include "diagnostics.hpp"
#include "letterhead.hpp"
#include "print_job.hpp"
#include "request_values.hpp"

namespace shell::pdf {

namespace {

using namespace std::chrono_literals;

// The part both records share, decoded in record order.
struct ReportParts {
  std::string content;
  std::string header;
  std::string footer;
  std::optional<std::string> file_name;
};

ReportParts decode_report_parts(const ArgumentDecoder& args) {
  ReportParts parts;
  parts.content = args.required_string("content");
  parts.header = args.required_string("header");
  parts.footer = args.required_string("footer");
  parts.file_name = args.optional_string("fileName");
  return parts;
}

PrintJob job_for(PageTemplate kind, ReportParts parts, std::string background, double header_mm, double footer_mm) {
  PrintJob job{kind, {}, std::move(parts.file_name), kind == PageTemplate::LabReport ? 500ms : 1500ms,
               kind == PageTemplate::LabReport ? "Temp HTML file created: " : "Temp HTML: "};
  job.fill.background_url = std::move(background);
  job.fill.header_mm = header_mm;
  job.fill.footer_mm = footer_mm;
  job.fill.header_html = std::move(parts.header);
  job.fill.footer_html = std::move(parts.footer);
  job.fill.content_html = std::move(parts.content);
  return job;
}

}  // namespace

PdfOutcome create_pdf(const fw::Invocation& call) {
  const ArgumentDecoder args(call);
  ReportParts parts;
  std::optional<std::string> background;
  double header_mm = 0, footer_mm = 0;
  try {
    parts = decode_report_parts(args);
    background = args.optional_string("bgImage");
    header_mm = clamp_height_mm(args.optional_number("headerHeight"), kDefaultHeaderHeightMm);
    footer_mm = clamp_height_mm(args.optional_number("footerHeight"), kDefaultFooterHeightMm);
  } catch (const ArgumentError& e) {
    return {false, e.what()};
  }
  const std::string url = background.value_or("");
  diagnostic(std::string("createpdf: bg_image present=") + (url.empty() ? "false" : "true") +
             ", header_height=" + height_text(header_mm) + ", footer_height=" + height_text(footer_mm));
  return run_print_job(job_for(PageTemplate::LabReport, std::move(parts), url, header_mm, footer_mm));
}

PdfOutcome create_pdf_template(const fw::Invocation& call) {
  ReportParts parts;
  try {
    parts = decode_report_parts(ArgumentDecoder(call));
  } catch (const ArgumentError& e) {
    return {false, e.what()};
  }
  Letterhead letterhead;
  try {
    letterhead = read_letterhead();
  } catch (const LetterheadError& e) {
    return {false, e.what()};
  }
  return run_print_job(job_for(PageTemplate::TemplateReport, std::move(parts), std::move(letterhead.background_url),
                               letterhead.header_mm, letterhead.footer_mm));
}

}  // namespace shell::pdf
