// The commands qpdf does by itself: info, compress, merge, split, rotate, encrypt, decrypt.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "Commands.h"
#include "Document.h"
#include "PageRange.h"
#include "platform/FileSystem.h"

namespace pdfkit {
namespace {

// Pads to 12 columns so that the values line up. A name longer than 12 characters would be cut;
// the longest one used here, "Encrypted:", has 10.
std::string label(std::string_view name) {
  std::string text(name);
  text.resize(12, ' ');
  return text;
}

// Gives "" when the document has no info dictionary, the key is absent or the value is not a
// string; runInfo then leaves that line out.
std::string infoString(QPDFObjectHandle info, const char* key) {
  if (!info.isDictionary()) return {};
  QPDFObjectHandle value = info.getKey(key);
  return value.isString() ? value.getUTF8Value() : std::string();
}

// Keeps the extension, unlike baseStem: "in/scan.pdf" gives "scan.pdf", and a path without a slash
// is returned whole.
std::string fileName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new document holding `pages` (1-based, of `all`, the source's pages) in that order.
Result<std::unique_ptr<QPDF>> extractPages(std::vector<QPDFPageObjectHelper>& all, const std::vector<int>& pages,
                                           bool verbose) {
  auto out = emptyPdf(verbose);
  // The source document must stay open until the result has been written, because qpdf may still
  // read the copied pages' stream data from it.
  Status copied = guarded([&]() -> Status {
    QPDFPageDocumentHelper target(*out);
    // Page 1 is all[0]. at() throws for a number out of range, and guarded turns that into an
    // error; the false appends each page at the end, which keeps the order of `pages`.
    for (int p : pages) target.addPage(all.at(static_cast<size_t>(p - 1)), false);
    return quillet::ok();
  });
  if (!copied) return std::unexpected(copied.error());
  return out;
}

// The shared body of encrypt and decrypt. Both need --password, open the input, write it whole and
// report; they differ in the password used for opening, in the writer's settings and in the texts.
int encryption(const Args& args, bool encrypt) {
  if (args.positional.empty()) return fatal(args.usage);
  std::string password = args.value("password");
  if (password.empty()) return fatal("--password is required");
  const std::string& input = args.positional[0];
  std::string output = args.output.empty() ? defaultOutputName(input, encrypt ? "_encrypted" : "_decrypted")
                                           : args.output;
  const char* what = encrypt ? "Encrypt failed: " : "Decrypt failed: ";
  // Encrypting opens the input without a password, so a file that already needs one to open fails
  // here; decrypting uses the given password to open it.
  auto pdf = openPdf(input, args.verbose, encrypt ? "" : password);
  if (!pdf) return fatal(what + pdf.error().message);
  Status written = writePdf(**pdf, output, [&](QPDFWriter& w) {
    if (encrypt) {
      // The one password serves as both user and owner password. The six true values grant every
      // permission, qpdf_r3p_full allows full printing, and the last true encrypts the metadata
      // too.
      w.setR6EncryptionParameters(password.c_str(), password.c_str(), true, true, true, true, true, true,
                                  qpdf_r3p_full, true);
    } else {
      // QPDFWriter keeps the input's encryption unless told otherwise, so without this call the
      // output would still need the password.
      w.setPreserveEncryption(false);
    }
  });
  if (!written) return fatal(what + written.error().message);
  std::cout << (encrypt ? "✓ Encrypted → " : "✓ Decrypted → ") << output << "\n";
  return 0;
}

}  // namespace

// Collects the whole report in `text` and prints it only after every read has succeeded, so an
// error halfway leaves no partial report on standard output.
int runInfo(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  const std::string& input = args.positional[0];
  // The file is opened once just to find out whether it can be read, so that a missing file or a
  // refused permission is reported with the system's reason rather than as a PDF error.
  int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fatal("Cannot open " + input + ": " + quillet::platform::errnoText(errno));
  ::close(fd);
  auto pdf = openPdf(input, args.verbose);
  if (!pdf) return fatal("Cannot read PDF info: " + pdf.error().message);
  std::string text;
  Status read = guarded([&]() -> Status {
    QPDF& doc = **pdf;
    text += label("File:") + fileName(input) + "\n";
    text += label("Size:") + formatSize(fileSize(input)) + "\n";
    text += label("Pages:") + std::to_string(pagesOf(doc).size()) + "\n";
    text += label("Version:") + doc.getPDFVersion() + "\n";
    QPDFObjectHandle info = doc.getTrailer().getKey("/Info");
    for (auto [name, key] : {std::pair{"Title:", "/Title"}, {"Author:", "/Author"}, {"Subject:", "/Subject"},
                             {"Creator:", "/Creator"}, {"Producer:", "/Producer"}}) {
      std::string value = infoString(info, key);
      if (!value.empty()) text += label(name) + value + "\n";
    }
    if (doc.isEncrypted()) text += label("Encrypted:") + "yes\n";
    QPDFObjectHandle marked = doc.getRoot().getKey("/MarkInfo");
    // The type is checked before the value is read, so a /Marked entry that is missing or not a
    // boolean counts as untagged.
    if (marked.isDictionary() && marked.getKey("/Marked").isBool() && marked.getKey("/Marked").getBoolValue()) {
      text += label("Tagged:") + "yes\n";
    }
    return quillet::ok();
  });
  if (!read) return fatal("Cannot read PDF info: " + read.error().message);
  std::cout << text;
  return 0;
}

int runCompress(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  const std::string& input = args.positional[0];
  std::string output = args.output.empty() ? defaultOutputName(input, "_compressed") : args.output;
  // Measured before anything is written, so the comparison below still holds when the output
  // replaces the input.
  long long before = fileSize(input);
  if (before < 0) return fatal("Cannot access " + input + ": " + quillet::platform::errnoText(errno));
  auto pdf = openPdf(input, args.verbose);
  if (!pdf) return fatal("Compression failed: " + pdf.error().message);
  Status written = guarded([&]() -> Status {
    // Drops resources that a page lists but its content does not use, so that the writer has no
    // reason to carry them along.
    QPDFPageDocumentHelper(**pdf).removeUnreferencedResources();
    return writePdf(**pdf, output, [](QPDFWriter& w) {
      // Packs objects that are not streams into compressed object streams, which saves space even
      // where the page contents are already compressed.
      w.setObjectStreamMode(qpdf_o_generate);
      w.setCompressStreams(true);
      // Decodes general-purpose filters only; JPEG image data is passed through unchanged, so no
      // picture loses quality.
      w.setDecodeLevel(qpdf_dl_generalized);
    });
  });
  if (!written) return fatal("Compression failed: " + written.error().message);
  long long after = fileSize(output);
  if (after < 0) return fatal("Cannot stat output: " + quillet::platform::errnoText(errno));
  if (args.verbose) std::cout << "Before: " << formatSize(before) << "\nAfter:  " << formatSize(after) << "\n";
  // Being larger than `after`, which is at least 0, `before` cannot be zero in the division. 1000
  // bytes down to 750 gives 100 * 250 / 1000 = 25 percent. An output of equal or greater size
  // takes the other branch and is kept.
  if (after < before) {
    long percent = std::lround(100.0 * static_cast<double>(before - after) / static_cast<double>(before));
    std::cout << "✓ Compressed " << formatSize(before) << " → " << formatSize(after) << " (" << percent
              << "% smaller)\n";
  } else {
    std::cout << "✓ Saved to " << output << " (already optimal, no size reduction)\n";
  }
  return 0;
}

int runMerge(const Args& args) {
  if (args.positional.size() < 2) return fatal(args.usage);
  std::string output = args.output.empty() ? "merged.pdf" : args.output;
  std::vector<std::unique_ptr<QPDF>> inputs;  // alive until the merged file is written
  auto merged = emptyPdf(args.verbose);
  // Files are appended in the order given. The first one that cannot be opened or copied ends the
  // command before any output is begun.
  for (const auto& input : args.positional) {
    auto pdf = openPdf(input, args.verbose);
    if (!pdf) return fatal("Merge failed: " + pdf.error().message);
    Status added = guarded([&]() -> Status {
      QPDFPageDocumentHelper target(*merged);
      for (auto& page : pagesOf(**pdf)) target.addPage(page, false);
      return quillet::ok();
    });
    if (!added) return fatal("Merge failed: " + added.error().message);
    inputs.push_back(std::move(*pdf));
  }
  Status written = writePdf(*merged, output);
  if (!written) return fatal("Merge failed: " + written.error().message);
  std::cout << "✓ Merged " << args.positional.size() << " files → " << output << "\n";
  return 0;
}

// With --pages the chosen pages go into one file and -o names that file; without it each page gets
// a file of its own and -o names the folder.
int runSplit(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  const std::string& input = args.positional[0];
  std::string range = args.value("pages");
  auto pdf = openPdf(input, args.verbose);
  if (!pdf) return fatal("Split failed: " + pdf.error().message);
  auto all = pagesOf(**pdf);
  int pageCount = static_cast<int>(all.size());

  if (!range.empty()) {
    auto pages = parsePageRange(range, pageCount);
    if (!pages) return fatal(pages.error().message);
    std::string output = args.output.empty() ? defaultOutputName(input, "_pages") : args.output;
    auto part = extractPages(all, *pages, args.verbose);
    // A failed extraction is turned into a Status here, so that one check below covers both
    // extracting and writing.
    Status written = part ? writePdf(**part, output) : Status(std::unexpected(part.error()));
    if (!written) return fatal("Split failed: " + written.error().message);
    std::cout << "✓ Extracted pages " << range << " → " << output << "\n";
    return 0;
  }

  std::string dir = args.output.empty() ? "." : args.output;
  if (auto made = quillet::platform::makeDirectories(dir); !made) {
    return fatal("Cannot create output directory: " + made.error().message);
  }
  std::string stem = baseStem(input);
  // Page numbers are padded to the width of the last one, so that the files sort in page order:
  // with 120 pages, page 7 of scan.pdf becomes scan_007.pdf.
  int width = static_cast<int>(std::to_string(pageCount).size());
  for (int p = 1; p <= pageCount; ++p) {
    char number[16];
    std::snprintf(number, sizeof number, "%0*d", width, p);
    // Each page is extracted and written before the next, so a failure partway leaves the earlier
    // files in place.
    auto part = extractPages(all, {p}, args.verbose);
    Status written = part ? writePdf(**part, dir + "/" + stem + "_" + number + ".pdf")
                          : Status(std::unexpected(part.error()));
    if (!written) return fatal("Split failed: " + written.error().message);
  }
  std::cout << "✓ Split into individual pages → " << dir << "/\n";
  return 0;
}

int runRotate(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  const std::string& input = args.positional[0];
  std::string angleText = args.value("angle");
  // --angle wins over a second positional argument, so "rotate in.pdf 90" works without the flag.
  if (angleText.empty() && args.positional.size() > 1) angleText = args.positional[1];
  if (angleText.empty()) return fatal("--angle is required (90, 180, or 270)");
  if (angleText != "90" && angleText != "180" && angleText != "270") {
    return fatal("Angle must be 90, 180, or 270 (got: " + angleText + ")");
  }
  // Only three exact texts reach this line, so stoi cannot throw; "090" or "+90" was refused
  // above.
  int angle = std::stoi(angleText);
  std::string output = args.output.empty() ? defaultOutputName(input, "_rotated") : args.output;
  auto pdf = openPdf(input, args.verbose);
  if (!pdf) return fatal("Rotate failed: " + pdf.error().message);
  auto all = pagesOf(**pdf);
  auto pages = selectPages(args.value("pages"), static_cast<int>(all.size()));
  if (!pages) return fatal(pages.error().message);
  Status done = guarded([&]() -> Status {
    std::vector<bool> turned(all.size(), false);  // "1,1" turns page 1 once
    for (int p : *pages) {
      if (turned[static_cast<size_t>(p - 1)]) continue;
      turned[static_cast<size_t>(p - 1)] = true;
      // The true makes the turn relative: a page already rotated by 90 and turned by 90 more ends
      // at 180.
      all[static_cast<size_t>(p - 1)].rotatePage(angle, true);
    }
    return writePdf(**pdf, output);
  });
  if (!done) return fatal("Rotate failed: " + done.error().message);
  std::string range = args.value("pages");
  if (range.empty()) {
    std::cout << "✓ Rotated all pages by " << angle << "° → " << output << "\n";
  } else {
    std::cout << "✓ Rotated pages " << range << " by " << angle << "° → " << output << "\n";
  }
  return 0;
}

int runEncrypt(const Args& args) { return encryption(args, true); }
int runDecrypt(const Args& args) { return encryption(args, false); }

}  // namespace pdfkit
