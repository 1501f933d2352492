// The object reader: loading and its failures, entries in stored order (also
// inside object streams), streams counted and decoded within a bound, pages,
// content operations and text strings.

#include "nilvo-pdf/src/reader/functions.hpp"
#include "nilvo-pdf/src/reader/reader.hpp"
#include "nilvo-pdf/tests/pdf_files.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::hand_pdf;
using testing::pdf_fixture;

// Checks the PDF reader through its results: loading and refusal, key order, object access,
// streams, pages, content parsing and text decoding. Inputs are fixtures, small hand-written files
// and files with compressed object and cross-reference streams built here, whose decoded size a
// test can choose. Loading goes through one helper that reports a failure and still returns a
// usable document, while tests of refusal call the reader directly. Parsed content is rendered to
// a single string, so a whole parse is compared in one equality, both against expected text and
// between the two parsers.
PdfDocument load(const std::string& bytes) {
  auto document = PdfDocument::load(bytes);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().message());
  // The failure is already recorded; a one-object document lets the calling test run on instead of
  // reading an empty result.
  if (!document) return std::move(*PdfDocument::load(hand_pdf({"<< >>"}, "/Size 2 /Root 1 0 R")));
  return std::move(*document);
}

// Returns a sequence rather than a set, so comparisons catch a wrong order or a repeated key as
// well as a missing one.
std::vector<std::string> keys(const PdfDocument& document, const PdfObject& dictionary) {
  std::vector<std::string> out;
  for (const PdfEntry& entry : document.entries(dictionary)) out.push_back(entry.key);
  return out;
}

TEST(PdfReader, BytesThatAreNoPdfFailWithTheReadersText) {
  // Three ways to be no PDF: no header at all, a header cut short after "1.", and no bytes.
  for (const std::string& bytes : {std::string("hello"), std::string("%PDF-1."), std::string()}) {
    auto document = PdfDocument::load(bytes);
    ASSERT_FALSE(document.has_value()) << bytes;
    const std::string message = document.error().message();
    EXPECT_TRUE(message.starts_with("not a PDF: ")) << message;
    // The prefix alone is not enough; the reader's own reason has to follow it.
    EXPECT_GT(message.size(), std::string("not a PDF: ").size()) << message;
    EXPECT_EQ(nilvo::chain_text(document.error()), message) << "the chain does not repeat the reader's text";
  }
}

TEST(PdfReader, AnEncryptedFileOpensOnlyWithAnEmptyUserPassword) {
  const PdfDocument open = load(pdf_fixture("open-encrypted.pdf"));
  const auto pages = open.pages();
  ASSERT_TRUE(pages && pages->size() == 2);
  const auto content = open.page_content(pages->front());
  ASSERT_TRUE(content.has_value());
  // Finding the plain operator shows that the content itself comes out decrypted, not merely that
  // the file opened.
  EXPECT_NE(content->find("(Page 1 text) Tj"), std::string::npos);
  auto locked = PdfDocument::load(pdf_fixture("locked.pdf"));
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().message(), "the document is encrypted (a password is needed)");
  EXPECT_EQ(locked.error().variant(), PdfError::Variant::Encrypted);
}

TEST(PdfReader, ADamagedCrossReferenceTableIsRecovered) {
  std::string bytes = pdf_fixture("report.pdf");
  // The table's offsets all wrong by one: libqpdf rebuilds it from the objects.
  const std::size_t xref = bytes.rfind("\nxref\n");
  // The fixture must have a plain table, or the insertion below would not spoil any table offsets.
  ASSERT_NE(xref, std::string::npos);
  // Everything from byte 20 on moves up by one while the digits in the table and after startxref
  // stay as they were.
  bytes.insert(bytes.begin() + 20, ' ');
  PdfDocument document = load(bytes);
  EXPECT_TRUE(document.catalog().is(PdfObjectKind::dictionary));
  ASSERT_TRUE(document.pages().has_value());
  EXPECT_EQ(document.pages()->size(), 2U);
}

// `text` and then `padding` spaces, deflated in pieces so the whole is never held.
std::string deflated(const std::string& text, std::uint64_t padding) {
  // Zeroed members make zlib use its default allocator.
  z_stream z{};
  // Level 1 is the fastest, which counts when hundreds of megabytes of spaces pass through, and
  // such runs still shrink to very little.
  EXPECT_EQ(deflateInit(&z, 1), Z_OK);
  const std::string piece(1 << 20, ' ');
  std::string out;
  char buffer[1 << 16];
  // The cast only satisfies zlib's non-const pointer; deflate reads its input and does not write
  // to it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  for (int done = Z_OK; done != Z_STREAM_END;) {
    // New input is supplied only when the last piece is used up. A padding of 2500000 goes in as
    // 1048576, 1048576 and 402848 bytes, all from the same buffer.
    if (z.avail_in == 0 && padding > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(padding, piece.size()));
      padding -= n;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    // Z_FINISH is passed only once text and padding are both consumed, and repeats until the
    // stream ends, since the closing output may need more than one buffer.
    done = deflate(&z, padding == 0 && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (done == Z_STREAM_ERROR) break;
    // Only the filled part of the buffer counts, that is its size less what zlib left available.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  deflateEnd(&z);
  return out;
}

// A catalog and an empty page tree in a compressed object stream (object 3)
// followed by `padding` spaces; the cross-reference stream (object 4) says
// where each object is.
std::string object_stream_pdf(std::uint64_t padding, std::uint64_t xref_padding = 0) {
  // The stream opens with pairs of object number and offset. "1 0 2 34 " is nine bytes long, hence
  // /First 9 below, and the catalog takes 33 bytes plus a space, so object 2 starts at 34 after
  // that point. Changing either dictionary's text means recounting these.
  const std::string objstm =
      deflated("1 0 2 34 << /Type /Catalog /Pages 2 0 R >> << /Type /Pages /Kids [] /Count 0 >>", padding);
  std::string pdf = "%PDF-1.5\n";
  // Offsets are taken just before each object is appended, because the cross-reference rows need
  // its exact first byte; this one is 9, the length of the header line.
  const std::size_t at3 = pdf.size();
  pdf += "3 0 obj\n<< /Type /ObjStm /N 2 /First 9 /Filter /FlateDecode /Length " + std::to_string(objstm.size()) +
         " >>\nstream\n" + objstm + "\nendstream\nendobj\n";
  const std::size_t at4 = pdf.size();
  // Rows of /W [1 4 2]: type, offset or stream number, generation or index.
  std::string rows;
  // Writes one seven-byte row, high byte first. An object at offset 9 becomes 01 00 00 00 09 00
  // 00.
  const auto row = [&](int type, std::uint32_t field, std::uint16_t index) {
    rows += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field >> shift) & 0xFF);
    rows += static_cast<char>(index >> 8);
    rows += static_cast<char>(index & 0xFF);
  };
  // Rows follow object numbers 0 to 4, matching /Size 5: object 0 is free, 1 and 2 are items 0 and
  // 1 of object stream 3, and 3 and 4 sit at byte offsets.
  row(0, 0, 0xFFFF);
  row(2, 3, 0);
  row(2, 3, 1);
  row(1, static_cast<std::uint32_t>(at3), 0);
  row(1, static_cast<std::uint32_t>(at4), 0);
  // The rows deflated, then (for the bomb) spaces past them.
  const std::string table = deflated(rows, xref_padding);
  // There is no trailer keyword in this form: the stream's own dictionary carries /Root and /Size,
  // and startxref points at the object.
  pdf += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length " +
         std::to_string(table.size()) + " >>\nstream\n" + table + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(at4) + "\n%%EOF\n";
  return pdf;
}

TEST(PdfReader, StreamsLibqpdfInflatesPastTheBoundFailTheLoadBeforeTheyAreHeld) {
  // Within the bound the objects read from the stream.
  const PdfDocument small = load(object_stream_pdf(1000));
  EXPECT_EQ(small.catalog().get("Pages").reference(), (PdfObjectId{2, 0}));

  // A megabyte inflating past 256 MiB: refused, naming the bound.
  const std::string bomb = object_stream_pdf(pdf_decoded_stream_limit);
  // The file stays under 2 MiB, so the refusal has to come from the decoded size and not from the
  // size of the input.
  EXPECT_LT(bomb.size(), std::size_t{2} << 20);
  auto refused = PdfDocument::load(bomb);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "object stream 3 decodes to more than 268435456 bytes");
  EXPECT_EQ(refused.error().variant(), PdfError::Variant::Limit);

  // The cross-reference stream libqpdf inflates while loading: measured first.
  const std::string xref_bomb = object_stream_pdf(1000, pdf_decoded_stream_limit);
  auto xref_refused = PdfDocument::load(xref_bomb);
  ASSERT_FALSE(xref_refused.has_value());
  // The message names an offset, not an object number, and it is the same offset that startxref
  // gives.
  const std::size_t at = xref_bomb.find("4 0 obj");
  EXPECT_EQ(xref_refused.error().message(),
            "the cross-reference stream at offset " + std::to_string(at) + " decodes to more than 268435456 bytes");
}

TEST(PdfReader, RepairIsTriedOnlyWhereItsCostIsBounded) {
  // Unterminated trailers: each would be read to the end of the file.
  std::string bytes = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  // Each round adds 31 bytes, 248000 in all. Reading from every trailer to the end of the file
  // would cover about 992 million bytes.
  for (int i = 0; i < 8000; ++i) bytes += "trailer <<\n/Size 2 /Root 1 0 R\n";
  auto refused = PdfDocument::load(bytes);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().variant(), PdfError::Variant::Damaged);
  EXPECT_TRUE(refused.error().message().starts_with("the file is damaged beyond repair: ")) << refused.error().message();

  // A file as damaged but small is repaired: its one trailer is found.
  std::string small = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                      "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\ntrailer\n<< /Size 3 /Root 1 0 R >>\n";
  // This text has neither a table nor startxref, so it can load only by being rebuilt from its
  // objects.
  const PdfDocument repaired = load(small);
  EXPECT_TRUE(repaired.catalog().is(PdfObjectKind::dictionary));
}

TEST(PdfReader, APageTreeThatLoopsIsAFailureNamingTheNode) {
  // loop_at is the number of the object where the loop was met, and 0 where the failure is of
  // another kind.
  const struct {
    std::vector<std::string> bodies;
    std::uint32_t loop_at;
  } rows[] = {
      // 2 → 3 → 2.
      {{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"},
       2},
      // A node that lists itself beside a page.
      {{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R >>"},
       2},
      // A node under two parents is no loop, but libqpdf refuses it too.
      {{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Type /Page /Parent 3 0 R >>"},
       0},
  };
  for (const auto& row : rows) {
    // /Size counts object 0 too, so three bodies give 4. The load itself succeeds; the fault shows
    // only when the pages are asked for.
    const PdfDocument document = load(hand_pdf(row.bodies, "/Size " + std::to_string(row.bodies.size() + 1) + " /Root 1 0 R"));
    const auto pages = document.pages();
    ASSERT_FALSE(pages.has_value()) << row.loop_at;
    EXPECT_EQ(pages.error().loop_at, row.loop_at) << pages.error().text;
    // With loop_at 0 the text is the only account of what went wrong, so it may not be empty.
    EXPECT_FALSE(pages.error().text.empty());
  }
}

TEST(PdfReader, EntriesComeInStoredOrderInTheFileAndInObjectStreams) {
  const PdfDocument edited = load(pdf_fixture("edited.pdf"));
  // /Missing refers to an object not in the file: a null, so no entry.
  EXPECT_EQ(keys(edited, edited.catalog()),
            (std::vector<std::string>{"Zeta", "Alpha", "Outlines", "PageMode", "Pages", "Type"}));
  const PdfObject odd = edited.object({15, 0});
  EXPECT_EQ(keys(edited, odd), (std::vector<std::string>{"Type", "id", "Inner"}));
  // Zeta before Alpha, here as in the catalog, is what tells stored order from a sorted listing.
  EXPECT_EQ(keys(edited, odd.get("Inner")), (std::vector<std::string>{"Type", "Zeta", "Alpha"}));

  // The same catalog is expected to list the same keys when it is stored inside a compressed
  // object stream.
  const PdfDocument packed = load(pdf_fixture("edited-objstm.pdf"));
  const PdfObject catalog = packed.catalog();
  EXPECT_EQ(keys(packed, catalog), (std::vector<std::string>{"Zeta", "Alpha", "Outlines", "PageMode", "Pages", "Type"}));
  EXPECT_EQ(keys(packed, catalog.get("Zeta")), (std::vector<std::string>{"Zeta", "Alpha"}));
  // The trailer of a cross-reference stream is read in place too.
  EXPECT_FALSE(keys(packed, packed.trailer()).empty());
}

// Strings holding ">>", comments, references and dictionaries inside arrays do
// not disturb the key scan.
TEST(PdfReader, TheKeyScanReadsPastStringsCommentsAndReferences) {
  const std::string bytes = hand_pdf(
      {"<< /Type /Catalog /Zeta (a >> b) /Arr [ << /Q 1 /P [2] >> /x ] /Ref 1 0 R /Hex <41> /Alpha % note >>\n 1 >>"},
      "/Size 2 /Root 1 0 R");
  const PdfDocument document = load(bytes);
  const PdfObject catalog = document.catalog();
  // Alpha appears although its value comes after the comment, so the ">>" in that comment did not
  // end the dictionary. Names inside the array, /Q and /x among them, must not surface as keys of
  // the catalog.
  EXPECT_EQ(keys(document, catalog), (std::vector<std::string>{"Type", "Zeta", "Arr", "Ref", "Hex", "Alpha"}));
  EXPECT_EQ(keys(document, catalog.get("Arr").item(0)), (std::vector<std::string>{"Q", "P"}));
  EXPECT_EQ(catalog.get("Zeta").bytes(), "a >> b");
}

TEST(PdfReader, ObjectsAreListedInIdentifierOrderAndReferencesAreNotFollowed) {
  const PdfDocument document = load(pdf_fixture("edited.pdf"));
  const std::vector<PdfObjectId> ids = document.object_ids();
  ASSERT_FALSE(ids.empty());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // 98 and 99 are referred to but not in the file.
  EXPECT_EQ(ids.back(), (PdfObjectId{20, 0}));
  // An item that refers to an absent object still reads as a reference with its identifier; only
  // asking for object 99 itself gives unusable.
  const PdfObject missing = document.object({19, 0}).item(3);
  EXPECT_EQ(missing.kind(), PdfObjectKind::reference);
  EXPECT_EQ(missing.reference(), (PdfObjectId{99, 0}));
  EXPECT_TRUE(document.object({99, 0}).is(PdfObjectKind::unusable));
  // An entry that refers to an absent object and a key that was never there read alike.
  EXPECT_TRUE(document.catalog().get("Missing").is(PdfObjectKind::unusable));
  EXPECT_TRUE(document.object({4000000, 0}).is(PdfObjectKind::unusable));
  EXPECT_TRUE(document.catalog().get("Absent").is(PdfObjectKind::unusable));
  // get() hands back the reference as it stands; following it is a separate call to resolve().
  EXPECT_TRUE(document.resolve(document.trailer().get("Root")).is(PdfObjectKind::dictionary));
}

TEST(PdfReader, ScalarsReadAsTheirKinds) {
  const PdfDocument document = load(pdf_fixture("edited.pdf"));
  const PdfObject values = document.object({20, 0});
  // A null entry is an absent one, as the format has it.
  EXPECT_EQ(values.get("Null").kind(), PdfObjectKind::unusable);
  EXPECT_EQ(values.get("True").boolean(), true);
  EXPECT_EQ(values.get("Int").integer(), 42);
  // Compared with a float because the reader keeps 32 bits; the double 0.1 would not be equal.
  EXPECT_EQ(values.get("Real").real(), 0.1F);
  EXPECT_EQ(values.get("Half").number(), 1.5);
  // Names come back as raw bytes, here ending in an incomplete UTF-8 sequence, with no replacement
  // at this level.
  EXPECT_EQ(values.get("BadName").bytes(), "caf\xC3");
  // The explicit length keeps the embedded zero bytes. The mark and both UTF-16 units are returned
  // undecoded, since turning them into "AB" is the job of pdf_text_string.
  EXPECT_EQ(values.get("AB").bytes(), std::string("\xFE\xFF\0A\0B", 6));
  // An accessor asked of the wrong kind answers none and does not convert.
  EXPECT_EQ(values.get("Int").bytes(), std::nullopt);
  const PdfObject items = document.object({18, 0});
  ASSERT_EQ(items.size(), 3U);
  EXPECT_EQ(items.item(2).integer(), 3);
  // The array has three items, so index 3 is the first one past the end.
  EXPECT_TRUE(items.item(3).is(PdfObjectKind::unusable));
}

TEST(PdfReader, StreamsAreCountedAndDecodedWithinTheBound) {
  const PdfDocument document = load(pdf_fixture("report.pdf"));
  const auto pages = document.pages();
  ASSERT_TRUE(pages && pages->size() == 2);
  const PdfObject content = document.resolve(document.object(pages->front()).get("Contents"));
  ASSERT_TRUE(content.is(PdfObjectKind::stream));
  // The length is that of the stored, still encoded bytes, as /Length gives it.
  EXPECT_EQ(document.stream_length(content), static_cast<std::uint64_t>(*content.get("Length").integer()));
  EXPECT_EQ(document.raw_stream_data(content)->size(), *document.stream_length(content));
  const auto decoded = document.decoded_stream_data(content);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_NE(decoded->find("(Page 1 text) Tj"), std::string::npos) << *decoded;
  // A result past the bound is refused as a whole, not cut to eight bytes.
  EXPECT_EQ(document.decoded_stream_data(content, 8), std::nullopt);
  EXPECT_EQ(document.page_content(pages->front()), decoded);
  EXPECT_EQ(document.page_content(pages->front(), 8), std::nullopt);
  EXPECT_EQ(document.stream_length(document.catalog()), std::nullopt);
  // The filter is an array in this fixture, so the decoding above went through that form and not a
  // single name.
  EXPECT_EQ(content.get("Filter").kind(), PdfObjectKind::array);
}

TEST(PdfReader, ADamagedStreamDecodesToNoneAndTheRestStaysReadable) {
  // Flate data that is no deflate stream.
  const std::string bytes = hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                                      "<< /Length 6 /Filter /FlateDecode >>\nstream\nbroken\nendstream"},
                                     "/Size 5 /Root 1 0 R");
  const PdfDocument document = load(bytes);
  const PdfObject stream = document.object({4, 0});
  // "broken" is six bytes, and counting them needs no decoding, so the length is known even though
  // the data is unreadable.
  EXPECT_EQ(document.stream_length(stream), 6U);
  EXPECT_EQ(document.decoded_stream_data(stream), std::nullopt);
  // The page reports none as well, so a caller cannot mistake a failed stream for an empty page.
  EXPECT_EQ(document.page_content({3, 0}), std::nullopt);
  EXPECT_TRUE(document.catalog().is(PdfObjectKind::dictionary));
}

TEST(PdfReader, PagesTheirResourcesAndContentOperations) {
  // The page has its own inline resources while its parent names object 5 by reference, so both
  // routes are covered. /Length 49 is the exact size of the content line and has to change with
  // it.
  const std::string bytes = hand_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 5 0 R >>",
       "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
       "<< /Length 49 >>\nstream\nBT /F1 12 Tf 72 720 Td (Hi) Tj [(A) -5 (B)] TJ ET\nendstream",
       "<< /Font << >> >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      "/Size 7 /Root 1 0 R");
  const PdfDocument document = load(bytes);
  const auto pages = document.pages();
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(*pages, (std::vector<PdfObjectId>{{3, 0}}));
  const auto resources = document.page_resources({3, 0});
  ASSERT_TRUE(resources.has_value());
  EXPECT_TRUE(resources->own.get("Font").get("F1").reference() == (PdfObjectId{6, 0}));
  EXPECT_EQ(resources->referred, (std::vector<PdfObjectId>{{5, 0}}));
  // Object 5 has an empty /Font, so F1 can only have come from the page's own dictionary.
  EXPECT_TRUE(resources->inherited.get("Font").get("F1").reference() == (PdfObjectId{6, 0}));

  const auto content = document.page_content({3, 0});
  ASSERT_TRUE(content.has_value());
  const auto operations = parse_pdf_content(*content);
  ASSERT_TRUE(operations.has_value());
  std::vector<std::string> ops;
  for (std::size_t i = 0; i < operations->size(); ++i) ops.emplace_back((*operations)[i].op);
  EXPECT_EQ(ops, (std::vector<std::string>{"BT", "Tf", "Td", "Tj", "TJ", "ET"}));
  const PdfOperation tf = (*operations)[1];
  ASSERT_EQ(tf.operands.size(), 2U);
  // Names and strings are read through the parsed content that holds them, as are array items
  // further down, whereas a number is in the operand itself and needs no content.
  EXPECT_EQ(operations->bytes(tf.operands[0]), "F1");
  EXPECT_EQ(PdfContent::number(tf.operands[1]), 12.0);
  EXPECT_EQ(operations->bytes((*operations)[3].operands[0]), "Hi");
  const auto shown = operations->items((*operations)[4].operands[0]);
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_EQ(PdfContent::number(shown[1]), -5.0);
}

std::string described(const PdfContent& content, const PdfOperand& o) {
  switch (o.kind) {
    case PdfObjectKind::integer: return "i" + std::to_string(o.integer);
    // std::to_string writes six decimals, so "5." shows as r5.000000; a real that did not fit
    // shows as r? instead of a misleading figure.
    case PdfObjectKind::real: return o.fits ? "r" + std::to_string(o.real) : "r?";
    case PdfObjectKind::name: return "/" + std::string(content.bytes(o));
    case PdfObjectKind::string: return "(" + std::string(content.bytes(o)) + ")";
    case PdfObjectKind::boolean: return o.boolean ? "true" : "false";
    case PdfObjectKind::array: {
      std::string out = "[";
      // The length test puts a space before each item but the first: after the bracket alone the
      // size is still 1.
      for (const PdfOperand& item : content.items(o)) out += (out.size() > 1 ? " " : "") + described(content, item);
      return out + "]";
    }
    // Prints the enumerator's number: null is kind0 and a dictionary kind7 in the rows below, so
    // those strings depend on the order of the enum.
    default: return "kind" + std::to_string(static_cast<int>(o.kind));
  }
}

// Writes the operator ahead of its operands and ends each operation with a semicolon: "/F1 12 Tf"
// becomes "Tf /F1 i12;". A parse that failed as a whole reads "none".
std::string described(const std::optional<PdfContent>& operations) {
  if (!operations) return "none";
  std::string got;
  for (std::size_t i = 0; i < operations->size(); ++i) {
    const PdfOperation op = (*operations)[i];
    got += op.op;
    for (const PdfOperand& operand : op.operands) got += " " + described(*operations, operand);
    got += ";";
  }
  return got;
}

TEST(PdfReader, ContentOperandsReadTheSameWhicheverParserTakesThem) {
  // The first rows take the direct parser; the rest (a comment, a "#" name, a
  // carriage return in a string, true/null, an overflowing integer) libqpdf's.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"1 0 0 1 5. -.5 cm +3 -0 007 .25 -12.50 re",
       "cm i1 i0 i0 i1 r5.000000 r-0.500000;re i3 i0 i7 r0.250000 r-12.500000;"},
      {R"((a\(b\)c\\d\n\t) Tj (\101\1010\7\777) Tj (x (y) z) ')",
       "Tj (a(b)c\\d\n\t);Tj (AA0\a\xff);' (x (y) z);"},
      {"<48656C6C6F> Tj <4 8 6> Tj <> Tj", "Tj (Hello);Tj (H`);Tj ();"},
      {"[(A) -120 (B) 3.5 <4142>] TJ [[1 2] [3 [4]]] d0 1(a)2/b[3]c 7 8",
       "TJ [(A) i-120 (B) r3.500000 (AB)];d0 [[i1 i2] [i3 [i4]]];c i1 (a) i2 /b [i3];"},
      {"% note\n/N#20x gs (cr\rin) Tj (e\\x) Tj true null op", "gs /N x;Tj (cr\nin);Tj (ex);op true kind0;"},
      {"99999999999999999999 w", "none"},
      // The same operands through libqpdf (a comment sends them there), and
      // the kinds only it reads.
      {"[(A) -120 (B) 3.5 <4142>] TJ [[1 2] [3 [4]]] d0 1(a)2/b[3]c 7 8 %",
       "TJ [(A) i-120 (B) r3.500000 (AB)];d0 [[i1 i2] [i3 [i4]]];c i1 (a) i2 /b [i3];"},
      {"%\n/P <</MCID 0>> BDC [false [null]] x 3000000000000000000000000000000000000000.5 w",
       "BDC /P kind7;x [false [kind0]];w r?;"},
  };
  // An integer that overflows fails the whole parse, while a real that is too large only marks its
  // own operand.
  for (const auto& [content, expected] : rows) {
    EXPECT_EQ(described(parse_pdf_content(content)), expected) << content;
  }
}

// Streams of the plain tokens only (so the direct parser reads them), written
// at random: libqpdf's parser reads each to the same operations.
TEST(PdfReader, TheDirectParserAgreesWithLibqpdfOnRandomPlainContent) {
  // The fixed seed makes a failure repeatable from one run to the next.
  std::mt19937 random(222);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // No "#" among the letters, since a name containing one would not be left to the direct parser.
  const std::string letters = "abcXYZ09_.-";
  const std::vector<std::string> words = {"Tj", "TJ", "Td", "cm", "re", "BT", "ET", "'", "\"", "d0", "Tf"};
  // Short octal escapes can run into the next random character: \7 followed by 0 reads as \70, the
  // character 8, while \0123 is \012 and then a 3.
  const std::vector<std::string> escapes = {"\\n", "\\t", "\\(", "\\)", "\\\\", "\\101", "\\7", "\\0123", "\\377"};
  std::function<std::string(int)> operand = [&](int depth) -> std::string {
    // Arrays are the sixth choice and are no longer offered at depth 3, which ends the recursion
    // after three nested levels.
    switch (pick(depth < 3 ? 6 : 5)) {
      case 0: return std::string(pick(3) == 0 ? "" : pick(2) ? "+" : "-") + std::to_string(pick(100000));
      case 1: {
        const std::vector<std::string> reals = {"5.", ".25", "-.5", "-12.50", "0.001", "+3.75", "12345.678"};
        return reals[pick(reals.size())];
      }
      case 2: {
        std::string name = "/";
        // One to six characters, so the empty name is never produced.
        for (std::size_t k = 1 + pick(6); k > 0; --k) name += letters[pick(letters.size())];
        return name;
      }
      case 3: {
        std::string text = "(";
        for (std::size_t k = pick(8); k > 0; --k) {
          const std::size_t what = pick(5);
          if (what == 0) text += escapes[pick(escapes.size())];
          else if (what == 1) text += "(x)";
          else text += letters[pick(letters.size())];
        }
        return text + ")";
      }
      case 4: {
        std::string hex = "<";
        // The string has 23 characters, the last a space. Zero to six are drawn, so empty strings,
        // odd digit counts and inner spaces all occur.
        for (std::size_t k = pick(7); k > 0; --k) hex += "0123456789abcdefABCDEF "[pick(23)];
        return hex + ">";
      }
      default: {
        std::string array = "[";
        // A separator follows each item, otherwise two neighbouring numbers would merge into one
        // token.
        for (std::size_t k = pick(5); k > 0; --k) array += operand(depth + 1) + (pick(2) ? " " : "\n");
        return array + "]";
      }
    }
  };
  for (int stream = 0; stream < 200; ++stream) {
    std::string content;
    for (std::size_t k = 1 + pick(30); k > 0; --k) {
      for (std::size_t n = pick(7); n > 0; --n) content += operand(0) + " ";
      content += words[pick(words.size())] + (pick(3) ? " " : "\n");
    }
    const auto direct = parse_pdf_content_directly(content);
    // The direct parser has to accept each stream; if it declined one, there would be nothing to
    // compare.
    ASSERT_TRUE(direct.has_value()) << content;
    // libqpdf's parser is called by name because parse_pdf_content could pick the direct parser
    // and compare it with itself.
    EXPECT_EQ(described(direct), described(parse_pdf_content_by_libqpdf(content))) << content;
  }
}

TEST(PdfReader, AHandleOutlivingItsDocumentReadsAsUnusable) {
  // Declared outside the block so that the handle survives the document, which is destroyed at the
  // closing brace.
  PdfObject catalog;
  {
    const PdfDocument document = load(pdf_fixture("report.pdf"));
    catalog = document.catalog();
    ASSERT_TRUE(catalog.is(PdfObjectKind::dictionary));
  }
  EXPECT_EQ(catalog.kind(), PdfObjectKind::unusable);
  // Reading on through the dead handle gives another unusable object, so a chain of lookups needs
  // no check at each step.
  EXPECT_TRUE(catalog.get("Type").is(PdfObjectKind::unusable));
}

TEST(PdfTextString, ReadsUtf16AfterTheMarkAndSingleBytesOtherwise) {
  // Rows with zero bytes give their length, since a plain literal would end at the first zero. Two
  // literals are split because the letters after them are hex digits and would extend the escape.
  // The pair D83D DE00 combines to 10000 + F400 + 200 = U+1F600, and after the lone D800 the unit
  // 0041 is still read as "A".
  const struct {
    std::string bytes;
    std::string text;
  } rows[] = {
      {std::string("\xFE\xFF\x00\x41\x00\x42", 6), "AB"},
      {std::string("\xFE\xFF\x00\x41\x00", 5), "A"},          // odd last byte dropped
      {"\xFE", "\xC3\xBE"},                                    // one byte: U+00FE
      {"A\xE9", "A\xC3\xA9"},                                  // U+00E9
      // PDFDocEncoding where it leaves Latin-1: 0x90 quoteright, 0x8D quotedblleft, 0xA0 Euro.
      {"It\x90s \x8Dq\x8E \xA0", "It\u2019s \u201Cq\u201D \u20AC"},
      {"\x18\x9F", "\u02D8\uFFFD"},                               // breve; an undefined byte
      {"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},                 // UTF-8 after its mark
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), "\xEF\xBF\xBD" "A"},  // an unpaired high surrogate
      {std::string("\xFE\xFF", 2), ""},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(pdf_text_string(row.bytes), row.text) << row.text;
}

}  // namespace
}  // namespace nilvo
