// Turns one taobao.item.get response into an ItemRecord: clean-ups that keep the CSV
// parseable, the code mappings of the two layouts, and the price and stock settings.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "doc/xml_document.h"
#include "engine/failure_reason.h"
#include "engine/item_record.h"
#include "engine/worker_context.h"

namespace kestrune {

// Fills every field but pictures from doc and writes the four information lines for item n of
// N. When the response gives no item (the record's title is empty), a price of the item or of a
// SKU that is not a plain decimal (IsPlainDecimal, with price adjustment or without), or a price
// written that is not a price (IsPackagePrice), the record makes no row (makesRow false) and the
// basic-information success line becomes a failure line saying why; answered tells a fetch that
// brought no body from one whose body did not load. The replacement rows of the settings apply
// to the title and the description. With "库存统一为" ticked the item's own quantity is
// UniformStockQuantity. False when the run was stopped (the record is then incomplete and must
// be dropped).
// transportFailure: why the fetch brought no body (the page fetch's failure text), for the reason.
bool AssembleItemRecord(const XmlDocument& doc, const WorkerContext& context, int n, int N,
                        ItemRecord& record, bool answered = true,
                        std::string_view transportFailure = {});

// Why a response gives no item to make a row of, as the failure line says it (GBK).
FailureReason MissingItemReason(const XmlDocument& doc, bool answered,
                                std::string_view transportFailure = {});

std::string CleanTitle(std::string_view text);
std::string CleanDescription(std::string_view text);
// price x percent / 100 in the shortest "%.13g" form, read and written locale-free. A price that
// is not a plain decimal (IsPlainDecimal) comes back unchanged; a percentage without a leading
// number counts 0. With decimals a whole number of places, the result is first rounded to them
// (half away from zero, on its decimal digits); otherwise it is not rounded.
std::string AdjustPrice(std::string_view price, std::string_view percent,
                        std::string_view decimals = "");
// The SKU list. badPrice, when given, gets the first SKU price (adjusted when adjustment is on)
// that IsPackagePrice refuses, or "" when there is none.
std::string BuildSkuText(const XmlDocument& doc, const RunSettings& settings,
                         std::string* badPrice = nullptr);

// The item's own quantity with "库存统一为" ticked: the stock box's text for an item without
// SKUs, and for one with SKUs the sum of their quantities (each the box's value), so that the two
// agree. A box that holds no whole number is taken as it is.
std::string UniformStockQuantity(std::string_view stock, int skuCount);

// True when the text is ASCII digits with an optional point followed by digits ("10.80", "7"):
// the form in which the platform sends a price. No sign, exponent, blank or other character.
bool IsPlainDecimal(std::string_view text);

// True when the text is a price a package may carry: a plain decimal above 0 and at most
// 99999999.99.
bool IsPackagePrice(std::string_view text);

// Each row's "from" made its "to", row after row; an empty "from" does nothing. In a
// description only the text outside its tags ("<" up to the next ">") is replaced, and the "to"
// text takes the description's own clean-ups (quotes doubled, commas full-width) so it reads
// like the rest; the "from" text is matched in the same form. By GBK character.
std::string ReplaceInTitle(std::string_view title, const std::array<TextReplacement, 3>& rows);
std::string ReplaceInDescription(std::string_view desc, const std::array<TextReplacement, 3>& rows);

// The leading decimal number of a text, full-width digits and signs read as ASCII; 0 without.
double LeadingNumber(std::string_view text);

}  // namespace kestrune
