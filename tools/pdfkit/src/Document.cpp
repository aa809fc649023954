/*
 * Opens, creates and writes qpdf documents for the commands; an exception while a file is read
 * comes back as an error through guarded.
 */
#include "Document.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace pdfkit {

Result<std::unique_ptr<QPDF>> openPdf(const std::string& path, bool verbose, const std::string& password) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(!verbose);
  Status opened = guarded([&]() -> Status {
    pdf->processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
    return quillet::ok();
  });
  if (!opened) return std::unexpected(opened.error());
  return pdf;
}

std::unique_ptr<QPDF> emptyPdf(bool verbose) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(!verbose);
  pdf->emptyPDF();
  return pdf;
}

// The helpers refer to objects that belong to `pdf`, so it must outlive them.
std::vector<QPDFPageObjectHelper> pagesOf(QPDF& pdf) { return QPDFPageDocumentHelper(pdf).getAllPages(); }

Status writePdf(QPDF& pdf, const std::string& target) {
  return writePdf(pdf, target, [](QPDFWriter&) {});
}

}  // namespace pdfkit
