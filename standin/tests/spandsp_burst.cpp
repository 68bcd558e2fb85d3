/*
 * Makes a reference caller-ID burst with spandsp's ADSI transmitter. The message is built field by
 * field in a 256-byte buffer, queued, then drained in 160-sample blocks until the transmitter has
 * nothing more to give.
 */
#include "standin/tests/spandsp_burst.h"

#include <memory>
#include <spandsp.h>
#include <string>

namespace standin::testing {

namespace {

struct TxDeleter {
    void operator()(adsi_tx_state_t* s) const { adsi_tx_free(s); }
};

int addField(adsi_tx_state_t* tx, std::uint8_t* msg, int len, std::uint8_t type,
             const std::string& body) {
    return adsi_add_field(tx, msg, len, type, reinterpret_cast<const std::uint8_t*>(body.data()),
                          static_cast<int>(body.size()));
}

} // namespace

std::vector<std::int16_t> spandspBurst(MessageFormat format, const CallInfo& call) {
    // TxDeleter frees the transmitter on either return path.
    std::unique_ptr<adsi_tx_state_t, TxDeleter> tx(adsi_tx_init(nullptr, ADSI_STANDARD_CLASS));
    std::uint8_t msg[256];
    int len = 0;
    if (format == MessageFormat::SingleData) {
        // A length of -1 starts a new message of the given type; each later call appends a field
        // and returns the new length.
        len = adsi_add_field(tx.get(), msg, -1, CLASS_SDMF_CALLERID, nullptr, 0);
        // SDMF takes date-time and number as one concatenated body.
        len = addField(tx.get(), msg, len, 0, call.dateTime + call.number);
    } else {
        len = adsi_add_field(tx.get(), msg, -1, CLASS_MDMF_CALLERID, nullptr, 0);
        len = addField(tx.get(), msg, len, MCLASS_DATETIME, call.dateTime);
        len = addField(tx.get(), msg, len, MCLASS_CALLER_NUMBER, call.number);
        if (!call.name.empty())
            len = addField(tx.get(), msg, len, MCLASS_CALLER_NAME, call.name);
    }
    std::vector<std::int16_t> audio;
    // When the message is not accepted, empty audio is returned.
    if (adsi_tx_put_message(tx.get(), msg, len) <= 0)
        return audio;
    std::int16_t block[160];
    for (int n; (n = adsi_tx(tx.get(), block, 160)) > 0;)
        audio.insert(audio.end(), block, block + n);
    return audio;
}

} // namespace standin::testing
