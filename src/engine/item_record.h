// The texts of one item from which its data-package row is formatted, named after the open
// platform's item fields. Every field is GBK text.
#pragma once

#include <string>

#include "engine/failure_reason.h"

namespace kestrune {

struct ItemRecord {
  std::string title;
  std::string cid;
  std::string seller_cids;
  std::string state;
  std::string city;
  std::string price;
  std::string num;
  std::string features;
  std::string item_size;
  std::string item_weight;
  std::string food_security;  // the food-safety text (fourteen label-value pairs)
  std::string valid_thru;
  std::string freight_payer;
  std::string ems_fee;
  std::string express_fee;
  std::string post_fee;
  std::string list_time;
  std::string props;
  std::string modified;
  std::string approve_status;
  std::string has_warranty;
  std::string skus;  // the SKU list
  std::string input_pids;
  std::string input_str;
  std::string outer_id;
  std::string property_alias;
  std::string desc;
  std::string pictures;  // the picture list
  // Set by the assembly: the answer gave an item whose prices are prices, so it makes a row.
  bool makesRow = false;
  // Why it makes none (empty when it does).
  FailureReason failure;
};

}  // namespace kestrune
