#pragma once

// Hand-written OFD parts, after the published standard's vocabulary, zipped
// by the archive tests' byte-by-byte writer.

#include "nilvo-archive/tests/fixtures.hpp"

#include <string>
#include <utility>
#include <vector>

namespace nilvo::ofd_tests {

using archive_tests::zip_bytes;
using archive_tests::ZipMember;

// OFD.xml with one DocBody per root, the first carrying `doc_info`.
inline std::string ofd_xml(const std::vector<std::string>& roots, const std::string& doc_info = "") {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\">";
  for (std::size_t i = 0; i < roots.size(); ++i) {
    out += "<ofd:DocBody>";
    if (i == 0 && !doc_info.empty()) out += "<ofd:DocInfo>" + doc_info + "</ofd:DocInfo>";
    out += "<ofd:DocRoot>" + roots[i] + "</ofd:DocRoot></ofd:DocBody>";
  }
  return out + "</ofd:OFD>";
}

// A document whose pages are Pages/Page_{i}/Content.xml with IDs p{i}.
inline std::string document_xml(int pages, const std::string& extra = "", const std::string& first_id = "p") {
  std::string out = "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData>"
                    "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>";
  for (int i = 0; i < pages; ++i)
    out += "<ofd:Page ID=\"" + first_id + std::to_string(i) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
           "/Content.xml\"/>";
  return out + "</ofd:Pages>" + extra + "</ofd:Document>";
}

// One text object holding one code.
inline std::string text_code(const std::string& boundary, const std::string& text, const std::string& xy = "X=\"0\" Y=\"5\"") {
  return "<ofd:TextObject ID=\"1\" Boundary=\"" + boundary + "\" Font=\"2\" Size=\"5\"><ofd:TextCode " + xy + ">" + text +
         "</ofd:TextCode></ofd:TextObject>";
}

inline std::string page_xml(const std::string& objects, const std::string& head = "") {
  return "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">" + head + "<ofd:Content><ofd:Layer ID=\"0\">" + objects +
         "</ofd:Layer></ofd:Content></ofd:Page>";
}

// OFD.xml, Doc_0/Document.xml and one content file per page text.
inline std::vector<ZipMember> one_document(const std::vector<std::string>& page_texts, const std::string& extra = "",
                                           const std::string& doc_info = "") {
  std::vector<ZipMember> members{{"OFD.xml", ofd_xml({"Doc_0/Document.xml"}, doc_info)},
                                 {"Doc_0/Document.xml", document_xml(static_cast<int>(page_texts.size()), extra)}};
  for (std::size_t i = 0; i < page_texts.size(); ++i)
    members.push_back({"Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", page_texts[i]});
  return members;
}

}  // namespace nilvo::ofd_tests
