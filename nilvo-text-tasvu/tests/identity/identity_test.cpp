#include "nilvo-text-tasvu/src/identity/identity.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nilvo {
namespace {

TEST(XmlIdentity, NamespaceThenDoctypeThenRoot) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"/>", "tei"},
      {"<?xml version=\"1.0\"?><!-- c --><x xmlns=\"http://docbook.org/ns/docbook\"/>", "docbook"},
      {"<FB xmlns:l=\"http://www.w3.org/1999/xlink\" xmlns='http://www.gribuser.ru/xml/fictionbook/2.0'/>", "fb2"},
      {"<x xmlns=\"http://www.bibletechnologies.net/2003/OSIS/namespace\"/>", "osis"},
      // the namespace decides before the root's name, and an escaped value is unescaped
      {"<book xmlns=\"http://www.tei-c.org/ns/1.0\"/>", "tei"},
      {"<x xmlns=\"http://docbook.org/ns/doc&#98;ook\"/>", "docbook"},
      // an unknown default namespace falls through to the DOCTYPE and the root
      {"<TEI xmlns=\"urn:x\"/>", "tei"},
      {"<!DOCTYPE article PUBLIC \"-//NLM//DTD JATS (Z39.96) Journal Publishing DTD v1.2 20190208//EN\" "
       "\"JATS-journalpublishing1.dtd\"><article/>",
       "jats"},
      {"<!DOCTYPE article SYSTEM \"JATS-archivearticle1.dtd\"><article/>", "jats"},
      {"<!DOCTYPE book PUBLIC \"-//OASIS//DTD DocBook XML V4.5//EN\" \"x.dtd\"><chapter/>", "docbook"},
      {"<!DOCTYPE TEI.2 PUBLIC \"-//TEI P4//DTD Main Document Type//EN\" \"tei2.dtd\" [ <!ENTITY x \"]>\"> ]><x/>",
       "tei"},
      // a DOCTYPE inside a comment is none; of several, the last counts
      {"<!-- <!DOCTYPE a SYSTEM \"JATS\"> --><x/>", std::nullopt},
      {"<!DOCTYPE a SYSTEM \"JATS\"><!DOCTYPE b PUBLIC \"//TEI x\" \"t\"><y/>", "tei"},
      {"<teiCorpus/>", "tei"},
      {"<book/>", "docbook"},
      {"<usx version=\"3.0\"/>", "usx"},
      {"<osis/>", "osis"},
      {"<osisCorpus><osisText/></osisCorpus>", "osis"},
      {"<FictionBook/>", "fb2"},
      {"<proiel/>", "proiel"},
      {"<annotation/>", "opencorpora"},
      {"<db:book xmlns:db=\"http://docbook.org/ns/docbook\"/>", "docbook"},
      {"<html><p><ana lex=\"x\"/></p></html>", "rnc"},
      {"<html><p>x</p></html>", std::nullopt},
      {"<Book/>", std::nullopt},
      {"<x xmlns:x=\"http://www.tei-c.org/ns/1.0\"/>", std::nullopt},
      {"", std::nullopt},
      {"<a", std::nullopt},
      {"text only", std::nullopt},
      {"</TEI><TEI/>", std::nullopt},
      {"\xEF\xBB\xBF<usx/>", "usx"},
  };
  for (const auto& [text, word] : cases) {
    const auto found = detect_xml_identity(text);
    EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, word) << text;
  }
}

// Only the prolog and the root's start tag are read: what follows may be anything.
TEST(XmlIdentity, ReadsNoFurtherThanTheRoot) {
  EXPECT_EQ(detect_xml_identity("<TEI><unclosed <<<"), "tei");
  EXPECT_EQ(detect_xml_identity(std::string("<proiel>") + std::string(1 << 20, '<')), "proiel");
}

TEST(DslPath, TheFinalComponentsEnding) {
  const std::pair<std::string, bool> cases[] = {
      {"D.DSL.DZ", true}, {"dict/en-ru.dsl", true}, {"a.Dsl", true}, {"dir/x.dsl/", true},
      {"dsl", false},     {"a.dsl.gz", false},      {"x.dsl/b", false}, {"", false},
      {"/", false},       {"a/..", false},          {"\xff.dsl", false},
  };
  for (const auto& [path, dsl] : cases) EXPECT_EQ(is_dsl_path(path), dsl) << path;
}

// The double extension before the single one; a bare ".xml", a name that is
// only the extension and an unknown ending give none.
TEST(ImportWordByName, TheUsualExtensions) {
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"play.tei", "tei"},       {"a/PLAY.TEI.XML", "tei"},  {"john.osis.xml", "osis"}, {"john.OSIS", "osis"},
      {"j.usx", "usx"},          {"j.SFM", "usfm"},          {"b.dbk", "docbook"},      {"b.docbook.xml", "docbook"},
      {"p.nxml", "jats"},        {"p.jats", "jats"},         {"refs.bib", "bib"},       {"w.dsl.dz", "dsl"},
      {"n.gvk", "gvx"},          {"r.markdown", "md"},       {"dir/t.fb2/", "fb2"},     {"plain.xml", std::nullopt},
      {".tei", std::nullopt},    {"tei", std::nullopt},      {"a.tei.bak", std::nullopt}, {"a.txt", std::nullopt},
      {"\xff.tei", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [path, word] : cases) EXPECT_EQ(import_word_by_name(path), word) << path;
}

}  // namespace
}  // namespace nilvo
