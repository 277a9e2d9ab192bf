// Turns one taobao.item.get response into an ItemRecord: clean-ups that keep the CSV
// parseable, the code mappings of the two layouts, and the price and stock settings.
#pragma once

#include <string>
#include <string_view>

#include "doc/xml_document.h"
#include "engine/item_record.h"
#include "engine/worker_context.h"

namespace kestrune {

// Fills every field but pictures from doc and writes the four information lines for item n of
// N. When the response gives no item (the record's title is empty), the basic-information
// success line becomes a failure line saying why; answered tells a fetch that brought no body
// from one whose body did not load. False when the run was stopped (the record is then
// incomplete and must be dropped).
bool AssembleItemRecord(const XmlDocument& doc, const WorkerContext& context, int n, int N,
                        ItemRecord& record, bool answered = true);

// Why a response gives no item to make a row of, as the failure line says it (GBK).
std::string MissingItemReason(const XmlDocument& doc, bool answered);

std::string CleanTitle(std::string_view text);
std::string CleanDescription(std::string_view text);
// price x percent / 100 in the shortest "%.13g" form; texts without a leading number count 0.
std::string AdjustPrice(std::string_view price, std::string_view percent);
std::string BuildSkuText(const XmlDocument& doc, SettingsView& settings);

// The leading decimal number of a text, full-width digits and signs read as ASCII; 0 without.
double LeadingNumber(std::string_view text);

}  // namespace kestrune
