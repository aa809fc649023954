// Opening PDFs and writing them out through qpdf, with qpdf's exceptions turned into errors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "Cli.h"

namespace pdfkit {

// The document at `path`, read lazily as it is used. Warnings about small damage that qpdf
// repairs by itself are printed only when `verbose`. Error: qpdf's own text, such as
// "scan.pdf: invalid password".
Result<std::unique_ptr<QPDF>> openPdf(const std::string& path, bool verbose, const std::string& password = "");

// A new document without pages.
std::unique_ptr<QPDF> emptyPdf(bool verbose);

std::vector<QPDFPageObjectHelper> pagesOf(QPDF& pdf);

// Writes `pdf` whole to `target` through a temporary file; `configure` sets compression or
// encryption on the writer first. Error: qpdf's text, or "cannot write <target>: <reason>".
template <class Configure>
Status writePdf(QPDF& pdf, const std::string& target, Configure configure);

Status writePdf(QPDF& pdf, const std::string& target);

// Runs `work` and turns a qpdf exception into an error with its text.
template <class Work>
Status guarded(Work work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace pdfkit

#include "PendingOutput.h"

namespace pdfkit {

template <class Configure>
Status writePdf(QPDF& pdf, const std::string& target, Configure configure) {
  auto out = PendingOutput::create(target);
  if (!out) return std::unexpected(out.error());
  Status written = guarded([&]() -> Status {
    QPDFWriter writer(pdf, out->path().c_str());
    configure(writer);
    writer.write();
    return quillet::ok();
  });
  if (!written) return written;
  return out->commit();
}

}  // namespace pdfkit
