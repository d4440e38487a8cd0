#include "base/gadget/db/model.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/db/android_model.h"
#include "base/gadget/db/cpu_model.h"
#include "base/gadget/db/ios_model.h"
#include "base/gadget/db/mac_model.h"
#include "base/gadget/testdata/test_database.h"

namespace gadget {
namespace {

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testdata::load_test_database(); }
};

std::vector<std::string> names_of(const std::vector<std::shared_ptr<Model>>& models) {
  std::vector<std::string> names;
  for (const auto& model : models) names.push_back(model->name_);
  return names;
}

TEST_F(ModelTest, ProcessorByBrand) {
  struct Case {
    std::string brand;
    std::string name;  // empty: no row
  } cases[] = {
      {"Trio Two Brand", "Trio Two"},
      {" \t Trio Two Brand\r\n ", "Trio Two"},  // blanks at both ends do not count
      {"Trio Two  Brand", ""},                  // inner blanks do
      {"trio two brand", ""},
      {"Twin Brand", "Twin First"},  // two rows: the first the database gives
      {"", ""},
      {"x' OR '1'='1", ""},  // a parameter, never SQL
  };
  for (const Case& c : cases) {
    std::shared_ptr<CPUModel> model = CPUModel::from_brand(c.brand);
    if (c.name.empty()) {
      EXPECT_FALSE(model) << c.brand;
    } else {
      ASSERT_TRUE(model) << c.brand;
      EXPECT_EQ(model->name_, c.name);
    }
  }
}

TEST_F(ModelTest, ProcessorColumns) {
  std::shared_ptr<CPUModel> full = CPUModel::from_id(3);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->id_, 3);
  EXPECT_EQ(full->name_, "Trio Three");
  EXPECT_EQ(full->description_, "third of three");
  EXPECT_EQ(full->family_, "Trio");
  EXPECT_EQ(full->cores_, 8);
  EXPECT_EQ(full->threads_, 16);
  EXPECT_EQ(full->frequency_, 3200);
  EXPECT_EQ(full->codename_, "Beta");
  EXPECT_EQ(full->package_, "LGA2");
  EXPECT_EQ(full->kind(), "processor");
  EXPECT_EQ(full->table(), "processors");

  std::shared_ptr<CPUModel> sparse = CPUModel::from_id(4);  // NULL columns
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->description_, "");
  EXPECT_EQ(sparse->family_, "");
  EXPECT_EQ(sparse->cores_, 0);
  EXPECT_EQ(sparse->frequency_, 0);
  EXPECT_EQ(sparse->codename_, "");

  EXPECT_FALSE(CPUModel::from_id(999));
}

TEST_F(ModelTest, FamilyModels) {
  // The model itself among its family, in row order.
  EXPECT_EQ(names_of(CPUModel::from_id(2)->family_models()),
            (std::vector<std::string>{"Trio One", "Trio Two", "Trio Three"}));
  EXPECT_EQ(names_of(MacModel::from_id(1)->family_models()),
            (std::vector<std::string>{"Mac One", "Mac Two"}));
  EXPECT_EQ(names_of(iOSModel::from_id(2)->family_models()),
            (std::vector<std::string>{"Tablet One", "Tablet Two"}));
  // A device without identifier rows is no member: it cannot be made by id.
  EXPECT_EQ(names_of(AndroidModel::from_id(1)->family_models()),
            (std::vector<std::string>{"Phone One", "Phone Two"}));
  // A model whose family is empty finds those whose family is empty text,
  // and NULL is no text.
  EXPECT_EQ(names_of(CPUModel::from_id(4)->family_models()), std::vector<std::string>{});
}

TEST_F(ModelTest, CreateByKind) {
  struct Case {
    std::string kind;
    int id;
    std::string name;  // empty: no model
  } cases[] = {
      {"processor", 1, "Trio One"}, {"mac", 2, "Mac Two"}, {"android", 2, "Phone Two"},
      {"ios", 1, "Tablet One"},     {"android", 3, ""},    {"processor", 999, ""},
      {"Processor", 1, ""},         {"cpu", 1, ""},        {"", 1, ""},
  };
  for (const Case& c : cases) {
    std::shared_ptr<Model> model = Model::create(c.kind, c.id);
    if (c.name.empty()) {
      EXPECT_FALSE(model) << c.kind << " " << c.id;
      continue;
    }
    ASSERT_TRUE(model) << c.kind << " " << c.id;
    EXPECT_EQ(model->kind(), c.kind);
    EXPECT_EQ(model->name_, c.name);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<CPUModel>(Model::create("processor", 1)));
}

TEST_F(ModelTest, Macs) {
  std::shared_ptr<MacModel> mac = MacModel::from_model_id("Mac1,1");
  ASSERT_TRUE(mac);
  EXPECT_EQ(mac->name_, "Mac One");
  EXPECT_EQ(mac->description_, "first mac");
  EXPECT_EQ(mac->processor_name_, "Trio One");
  EXPECT_EQ(mac->table(), "macs");
  EXPECT_FALSE(MacModel::from_model_id("mac1,1"));

  // The brand is bound as it is; the database trims its spaces (only those).
  mac = MacModel::from_model_id_and_brand("Mac2,1", "  Trio Two Brand  ");
  ASSERT_TRUE(mac);
  EXPECT_EQ(mac->name_, "Mac Two");
  EXPECT_EQ(mac->processor_name_, "Trio Two");
  EXPECT_FALSE(MacModel::from_model_id_and_brand("Mac2,1", "Trio Two Brand\n"));
  EXPECT_FALSE(MacModel::from_model_id_and_brand("Mac2,1", "Trio One Brand"));
  EXPECT_FALSE(MacModel::from_id(3));
}

TEST_F(ModelTest, AndroidDevices) {
  std::shared_ptr<AndroidModel> phone = AndroidModel::from_model("P1", "board-a");
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->name_, "Phone One");
  EXPECT_EQ(phone->processor_name_, "Test SoC");
  EXPECT_EQ(phone->table(), "android_devices");
  // No row for the board: the model's row with an empty board serves.
  phone = AndroidModel::from_model("P2", "board-z");
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->name_, "Phone Two");
  // P1 has no such row.
  EXPECT_FALSE(AndroidModel::from_model("P1", "board-z"));
  EXPECT_FALSE(AndroidModel::from_model("P3", ""));
  // Found by id only through its identifier rows.
  EXPECT_TRUE(AndroidModel::from_id(1));
  EXPECT_FALSE(AndroidModel::from_id(3));
}

TEST_F(ModelTest, IosDevices) {
  std::shared_ptr<iOSModel> tablet = iOSModel::from_model_id("Pad1,1");
  ASSERT_TRUE(tablet);
  EXPECT_EQ(tablet->id_, 1);
  EXPECT_EQ(tablet->name_, "Tablet One");
  EXPECT_EQ(tablet->family_, "Tablets");
  EXPECT_EQ(tablet->processor_name_, "Test A1");
  EXPECT_EQ(tablet->processor_frequency_, 2000);
  EXPECT_EQ(tablet->table(), "ios_devices");

  tablet = iOSModel::from_id(2);
  ASSERT_TRUE(tablet);
  EXPECT_EQ(tablet->processor_name_, "");
  EXPECT_EQ(tablet->processor_frequency_, 0);
  EXPECT_FALSE(iOSModel::from_model_id("Pad3,1"));
}

// The shipped database's answers for a few brands; 0 when all are right.
int check_shipped_database() {
  base::AssetManager::instance().load_archive(ORVALIS_BIN_DIR "/tarvo.vlix");
  struct Case {
    const char* brand;
    const char* name;
  } cases[] = {
      {"12th Gen Intel(R) Core(TM) i5-12400", "Intel Core i5-12400"},
      {"AMD Ryzen 9 5950X 16-Core Processor            ", "AMD Ryzen 9 5950X"},
      {"Snapdragon(R) X Elite - X1E80100 - Qualcomm(R) Oryon(TM) CPU",
       "Qualcomm Snapdragon X Elite X1E-80-100"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<CPUModel> model = CPUModel::from_brand(c.brand);
    if (!model || model->name_ != c.name || model->cores_ <= 0 || model->threads_ < model->cores_) return 1;
  }
  std::shared_ptr<MacModel> mac = MacModel::from_model_id("MacBookAir10,1");
  if (!mac || mac->processor_name_ != "Apple M1") return 2;
  if (CPUModel::from_brand("AMD EPYC")) return 3;  // a generic brand names no model
  return 0;
}

// The shipped database, read from the program's archive in a process of its
// own (the test database is not loaded there).
TEST(ShippedDatabaseDeathTest, KnowsProcessorsByBrand) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(check_shipped_database()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gadget
