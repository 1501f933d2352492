#include "gemsu/src/dialektos/dialektos.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

TEST(BuiltinLibrary, TheTableAndTheCorePacks) {
  const std::vector<std::string> names = {"gv-djot",    "tasvu",       "gv-prosa",   "gv-poesia",   "gv-epistole",
                                          "gv-drama",   "gv-aphanes",  "gv-epimerismos", "gv-docbook", "gv-html",
                                          "gv-markdown", "gv-org",     "gv-rst",     "gv-tei",      "gv-usfm",
                                          "vendasorik", "fendoquestil", "brudenswak"};
  ASSERT_EQ(BUILTIN_DIALEKTOI.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(BUILTIN_DIALEKTOI[i].name, names[i]);

  const std::pair<std::string, std::size_t> packs[] = {{"tasvu", 25},      {"gv-prosa", 12},  {"gv-poesia", 1},
                                                       {"gv-epistole", 4}, {"gv-drama", 11},  {"gv-aphanes", 7},
                                                       {"gv-epimerismos", 7}};
  const MemoryResolver none;
  for (const auto& [name, count] : packs) {
    ASSERT_TRUE(builtin_dialektos_text(name)) << name;
    EXPECT_TRUE(builtin_dialektos_text(name)->starts_with("@@@!gemsu\n")) << name;
    auto d = dialektos_by_name_with(none, name);
    ASSERT_TRUE(d) << name << ": " << d.error().message();
    EXPECT_EQ(d->sims.size(), count) << name;
    EXPECT_TRUE(d->imports.empty()) << name;
    for (const auto& [symbol, sim] : d->sims) EXPECT_TRUE(sim.summary) << name << " " << symbol;
  }
  // The packs compose: their symbols never collide.
  MemoryResolver all;
  all.insert("all.lektos", "@@@!gemsu\n@@::tasvu\n@@::gv-prosa\n@@::gv-poesia\n@@::gv-epistole\n@@::gv-drama\n"
                           "@@::gv-aphanes\n@@::gv-epimerismos\n");
  auto combined = dialektos_by_name_with(all, "all");
  ASSERT_TRUE(combined) << combined.error().message();
  EXPECT_EQ(combined->sims.size(), 67u);
  EXPECT_EQ(combined->glossae.at("ru").at("!/"), "часть-речи");
  EXPECT_EQ(sim_by_name(*combined, "addressee").sim->symbol, "-:");
}

TEST(BuiltinLibrary, SomeSimsAsDeclared) {
  const MemoryResolver none;
  auto tasvu = dialektos_by_name_with(none, "tasvu");
  ASSERT_TRUE(tasvu);
  const Sim& section = tasvu->sims.at("##");
  EXPECT_EQ(section.name, "subsection");
  EXPECT_EQ(section.parent, "#");
  EXPECT_EQ(section.form.shape.taxis, TaxisMode::Optional);
  EXPECT_EQ(section.form.shape.lemma, TaxisMode::Required);
  EXPECT_EQ(tasvu->sims.at("\"").form.shape.hypograph, TaxisMode::Optional);
  EXPECT_EQ(tasvu->sims.at(".-").form.shape.taxis, TaxisMode::Required);
  EXPECT_EQ(tasvu->sims.at(">").form.parameter, "onym");
  EXPECT_TRUE(tasvu->sims.at("^").description);
  EXPECT_TRUE(tasvu->sims.at("\"\"").form.is_endo());

  auto verse = dialektos_by_name_with(none, "gv-poesia");
  ASSERT_TRUE(verse);
  EXPECT_TRUE(verse->sims.at("~").form.shape.stichos);
  auto drama = dialektos_by_name_with(none, "gv-drama");
  ASSERT_TRUE(drama);
  EXPECT_EQ(drama->sims.at(":(").name, "stage-direction");
  EXPECT_EQ(drama->sims.at(":[").form.kind, SimFormKind::Para);
  auto aphanes = dialektos_by_name_with(none, "gv-aphanes");
  ASSERT_TRUE(aphanes);
  EXPECT_EQ(aphanes->glossae.at("en").size(), 7u);
  EXPECT_EQ(sim_by_name(*aphanes, "person").sim->name, "prosopon");
  EXPECT_EQ(sim_by_name(*aphanes, "организация").sim->symbol, "?&");
}

}  // namespace
}  // namespace nilvo::gemsu
