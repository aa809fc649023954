// Writes the small PDFs the pdfkit tests work on, made through qpdf so that no binary fixture
// lives in the repository.
//   make_pdfs <folder>              text.pdf, twelve.pdf, image.pdf, form.pdf, encrypted.pdf
//   make_pdfs scan <in.pgm> <out>   an image-only PDF of a grey-scale picture (binary PGM)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// The font is one of the standard PDF fonts, so no font data is embedded. It is an indirect object
// so that several dictionaries can refer to one copy: formPdf uses the same handle in the page,
// the field's appearance and the form defaults.
QPDFObjectHandle helvetica(QPDF& pdf) {
  return pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
}

// Adds a 612 by 792 point page (US Letter) behind those already there, so the order of calls is
// the page order. Names used in the content, such as /F1 or /Im1, must be keys in the resources
// passed along with it.
void addPage(QPDF& pdf, const std::string& content, QPDFObjectHandle resources) {
  QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  page.replaceKey("/Resources", resources);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
}

// Content drawn with these resources has to select the font as /F1.
QPDFObjectHandle fontResources(QPDFObjectHandle font) {
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  resources.getKey("/Font").replaceKey("/F1", font);
  return resources;
}

// A null password writes a plain file. Otherwise the one password serves as both user and owner
// password, and every permission is granted.
void write(QPDF& pdf, const std::string& path, const char* password = nullptr) {
  QPDFWriter writer(pdf, path.c_str());
  // Without this, the file's /ID would change from run to run.
  writer.setStaticID(true);
  if (password) {
    writer.setR6EncryptionParameters(password, password, true, true, true, true, true, true, qpdf_r3p_full, true);
  }
  writer.write();
}

// One page reading "Hello from quillet" with a title and an author.
void textPdf(const std::string& path, const char* password = nullptr) {
  QPDF pdf;
  pdf.emptyPDF();
  // Numbers inside TJ are subtracted in thousandths of the font size, so -250 at 12 points widens
  // the gap by 3 points, on top of the space already in the string.
  addPage(pdf, "BT /F1 24 Tf 72 700 Td (Hello from quillet) Tj ET\nBT /F1 12 Tf 72 660 Td [(Second ) -250 (line)] TJ ET\n",
          fontResources(helvetica(pdf)));
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(QPDFObjectHandle::parse(
                                           "<< /Title (Quarterly report) /Author (Ada Lovelace) >>")));
  write(pdf, path, password);
}

// Twelve pages, each reading "Page <n>", so page order shows in any extracted text.
void twelvePdf(const std::string& path) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle resources = fontResources(helvetica(pdf));
  for (int n = 1; n <= 12; ++n) {
    addPage(pdf, "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(n) + ") Tj ET\n", resources);
  }
  write(pdf, path);
}

// Expects a pdf not yet set up, and pixels holding exactly width times height bytes, one grey
// value each, top row first.
void imagePdf(QPDF& pdf, int width, int height, const std::string& pixels, const std::string& path) {
  pdf.emptyPDF();
  QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, pixels);
  image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                            " /Height " + std::to_string(height) +
                                            " /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
  resources.getKey("/XObject").replaceKey("/Im1", image);
  // The picture fills the page at its own proportions.
  double h = 612.0 * height / width;
  // An image is drawn in a unit square, which this matrix scales and then lifts to the top edge of
  // the page. For a 64x64 picture h is 612, so it sits 180 points above the bottom.
  addPage(pdf, "q 612 0 0 " + std::to_string(h) + " 0 " + std::to_string(792 - h) + " cm /Im1 Do Q\n", resources);
  write(pdf, path);
}

// A page with nothing but a 64x64 grey gradient on it: no text at all.
void gradientPdf(const std::string& path) {
  std::string pixels;
  for (int y = 0; y < 64; ++y) {
    // Grey rises from 0 in the left column to 252 in the right, and every row is the same.
    for (int x = 0; x < 64; ++x) pixels += static_cast<char>((x * 4) & 0xFF);
  }
  QPDF pdf;
  imagePdf(pdf, 64, 64, pixels, path);
}

// One filled-in text field whose value shows through its appearance stream.
void formPdf(const std::string& path) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = helvetica(pdf);
  addPage(pdf, "BT /F1 14 Tf 72 720 Td (Name:) Tj ET\n", fontResources(font));
  QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
  // This stream is what gets drawn, while /V below holds the field's value, so the two texts must
  // be changed together. The 300 by 30 box matches the size of /Rect, so nothing is scaled.
  QPDFObjectHandle appearance = QPDFObjectHandle::newStream(&pdf, "/Tx BMC BT /Helv 12 Tf 4 10 Td (Filled in) Tj ET EMC\n");
  appearance.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 300 30] /Resources << /Font << >> >> >>"));
  appearance.getDict().getKey("/Resources").getKey("/Font").replaceKey("/Helv", font);
  // Field and widget share one dictionary, which has to be indirect because both the page's
  // /Annots and the form's /Fields refer to it.
  QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled in) /F 4 /Rect [120 710 420 740]"
      " /DA (/Helv 12 Tf 0 g) >>"));
  field.replaceKey("/P", page);
  field.replaceKey("/AP", QPDFObjectHandle::parse("<< >>"));
  field.getKey("/AP").replaceKey("/N", appearance);
  page.replaceKey("/Annots", QPDFObjectHandle::newArray());
  page.getKey("/Annots").appendItem(field);
  QPDFObjectHandle form = QPDFObjectHandle::parse("<< /Fields [] /DA (/Helv 12 Tf 0 g) /DR << /Font << >> >> >>");
  form.getKey("/Fields").appendItem(field);
  // The /DA strings name /Helv, and a viewer that redraws the field looks that name up here.
  form.getKey("/DR").getKey("/Font").replaceKey("/Helv", font);
  pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
  write(pdf, path);
}

int scanPdf(const std::string& pgm, const std::string& path) {
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixels whose value happens to be a whitespace code.
  in.get();
  // A file that can't be opened also ends here, since magic stays empty.
  if (magic != "P5" || width <= 0 || height <= 0 || maxValue != 255) {
    std::cerr << "make_pdfs: " << pgm << " is not an 8-bit binary PGM\n";
    return 1;
  }
  std::string pixels(static_cast<size_t>(width) * height, '\0');
  in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  QPDF pdf;
  imagePdf(pdf, width, height, pixels, path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // An exception from qpdf ends the run with status 1, and files finished before it stay in the
  // folder.
  try {
    if (argc == 4 && std::string(argv[1]) == "scan") return scanPdf(argv[2], argv[3]);
    if (argc != 2) {
      std::cerr << "usage: make_pdfs <folder> | make_pdfs scan <in.pgm> <out.pdf>\n";
      return 2;
    }
    std::string dir = argv[1];
    textPdf(dir + "/text.pdf");
    twelvePdf(dir + "/twelve.pdf");
    gradientPdf(dir + "/image.pdf");
    formPdf(dir + "/form.pdf");
    textPdf(dir + "/encrypted.pdf", "secret");
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_pdfs: " << e.what() << "\n";
    return 1;
  }
}
