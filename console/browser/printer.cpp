#include "console/browser/printer.h"

#include <string>

#include "console/browser/page.h"

namespace console {

namespace {

class PagePrinter final : public Printer {
  public:
    std::uint8_t status(const ShouldCancel&) override { return answer(); }

    std::uint8_t initialise(const ShouldCancel&) override {
        print_failed_ = false;
        return answer();
    }

    // The frame's print dialog ejects its own pages: the form feed that ends
    // the printout is not part of the text. The page never waits here.
    void submit(const Printout& printout, const ShouldCancel&) override {
        std::string text = printer_text_from_cp437(
            reinterpret_cast<const std::uint8_t*>(printout.bytes.data()), printout.bytes.size());
        if (!text.empty() && text.back() == static_cast<char>(kPrinterFormFeed)) {
            text.pop_back();
        }
        print_failed_ = printout.too_long || !page::print(text);
    }

  private:
    std::uint8_t answer() const {
        return page::can_print() && !print_failed_ ? kPrinterReady : kPrinterTimeOut;
    }

    bool print_failed_ = false;
};

}  // namespace

Printer* open_browser_printer() {
    static PagePrinter printer;
    return &printer;
}

}  // namespace console
