// The relay packet readers on any bytes: header and packet, datagram, fan-out
// payload, NAT answer, dotted address and the fixed-slot tokenizer. What a
// reader accepts must build back into bytes it reads the same way, and the
// tokenizer and the address reader must agree with a plain reading of the
// rules they document.
#include "media/proxy/RelayPacket.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

#include <string>

namespace {

typedef std::vector<uint8_t> Bytes;

void CheckPacket(const Bytes& bytes)
{
    RelayPacketInfo info;
    bool read = ReadRelayPacket(bytes.data(), bytes.size(), info);
    FUZZ_CHECK(read == (bytes.size() >= RUD_HEADER_SIZE && (bytes[32] | bytes[33] << 8) <= RUD_MAX_PAYLOAD
                        && bytes.size() - RUD_HEADER_SIZE >= size_t(bytes[32] | bytes[33] << 8)));
    RelayPacketInfo datagram;
    FUZZ_CHECK(ReadRelayDatagram(bytes.data(), bytes.size(), datagram) == (read && bytes.size() <= RUD_MAX_DATAGRAM));
    if (!read)
        return;
    FUZZ_CHECK(info.payload == bytes.data() + RUD_HEADER_SIZE);
    FUZZ_CHECK(info.senderId.size() <= RUD_SENDER_ID_MAX_TEXT);
    FUZZ_CHECK(info.senderId.find('\0') == std::string::npos);
    FUZZ_CHECK(memcmp(info.senderId.data(), bytes.data() + 8, info.senderId.size()) == 0);

    Bytes rebuilt;
    FUZZ_CHECK(BuildRelayPacket(info.type, info.direction, info.conferenceId, info.senderId.c_str(), info.payload,
                                info.payloadLength, rebuilt));
    RelayPacketInfo again;
    FUZZ_CHECK(ReadRelayPacket(rebuilt.data(), rebuilt.size(), again));
    FUZZ_CHECK(again.type == info.type && again.direction == info.direction);
    FUZZ_CHECK(again.conferenceId == info.conferenceId && again.senderId == info.senderId);
    FUZZ_CHECK(again.payloadLength == info.payloadLength);
    FUZZ_CHECK(memcmp(again.payload, info.payload, info.payloadLength) == 0);
    // RudIsRelayAnswer tokenizes the payload: it must stay inside it.
    RudIsRelayAnswer(info);
}

void CheckFanOut(const Bytes& bytes)
{
    RelayFanOut fanOut;
    if (!ReadFanOutPayload(bytes.data(), bytes.size(), fanOut))
        return;
    size_t count = bytes[0];
    size_t list = 1 + RUD_FANOUT_TARGET_SIZE * count;
    FUZZ_CHECK(count >= 1 && count <= RUD_FANOUT_MAX_TARGETS && fanOut.targets.size() == count);
    FUZZ_CHECK(fanOut.media == bytes.data() + list && fanOut.mediaLength == bytes.size() - list);
    Bytes rebuilt;
    if (!BuildFanOutPayload(fanOut.targets.data(), count, fanOut.media, fanOut.mediaLength, rebuilt)) {
        FUZZ_CHECK(bytes.size() > RUD_MAX_PAYLOAD);
        return;
    }
    // The two bytes before each target's port are not read.
    Bytes expected = bytes;
    for (size_t k = 0; k < count; ++k)
        expected[1 + RUD_FANOUT_TARGET_SIZE * k] = expected[2 + RUD_FANOUT_TARGET_SIZE * k] = 0;
    FUZZ_CHECK(rebuilt == expected);
}

// Four decimal numbers 0..255 of one to three digits between three dots, at
// most 15 characters.
bool ModelDottedIPv4(const std::string& text, uint32_t& address)
{
    if (text.size() > RUD_NAT_ADDRESS_MAX_TEXT)
        return false;
    uint32_t value = 0;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        size_t end = part < 3 ? text.find('.', start) : text.size();
        if (end == std::string::npos)
            return false;
        std::string octet = text.substr(start, end - start);
        if (octet.empty() || octet.size() > 3 || octet.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned number = unsigned(std::stoul(octet));
        if (number > 255)
            return false;
        value = value << 8 | number;
        start = end + 1;
    }
    address = value;
    return true;
}

void CheckAddress(const Bytes& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    text = text.c_str();  // the reader takes terminated text
    uint32_t parsed = 0, modelled = 0;
    bool read = ParseDottedIPv4(text.c_str(), parsed);
    FUZZ_CHECK(read == ModelDottedIPv4(text, modelled));
    if (read) {
        FUZZ_CHECK(parsed == modelled);
        uint32_t back = 0;
        FUZZ_CHECK(ParseDottedIPv4(FormatDottedIPv4(parsed).c_str(), back) && back == parsed);
    }
}

// Fields end with 0x01 or 0x02; at most 100 of them; a field of more than
// 1,023 bytes ends the split; a zero byte ends a field's text.
std::vector<std::string> ModelSplit(const Bytes& bytes)
{
    std::vector<std::string> fields;
    std::string field;
    for (uint8_t byte : bytes) {
        if (fields.size() == CRelayPktParser::MaxFields)
            break;
        if (byte != 1 && byte != 2) {
            field += char(byte);
            continue;
        }
        if (field.size() > CRelayPktParser::MaxFieldLength)
            break;
        fields.push_back(field.c_str());
        field.clear();
    }
    return fields;
}

void CheckTokenizer(const Bytes& bytes)
{
    CRelayPktParser parser;
    int count = parser.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string> expected = ModelSplit(bytes);
    FUZZ_CHECK(count == int(expected.size()) && parser.GetCount() == count);
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(parser.GetToken(i) == expected[i]);
        FUZZ_CHECK(strcmp(parser.GetAt(i), expected[i].c_str()) == 0);
    }
    FUZZ_CHECK(parser.GetAt(count) == nullptr && parser.GetAt(-1) == nullptr);

    RelayNatAnswer answer;
    if (ReadNatAnswer(bytes.data(), bytes.size(), answer)) {
        FUZZ_CHECK(count >= 2 && expected[0] == answer.address && answer.port <= 65535);
        Bytes payload;
        RelayNatAnswer again;
        FUZZ_CHECK(BuildNatAnswerPayload(answer.address, answer.port, payload));
        FUZZ_CHECK(ReadNatAnswer(payload.data(), payload.size(), again));
        FUZZ_CHECK(strcmp(again.address, answer.address) == 0 && again.port == answer.port);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes = Exact(data, size);
    CheckPacket(bytes);
    CheckFanOut(bytes);
    CheckAddress(bytes);
    CheckTokenizer(bytes);
    if (size > RUD_HEADER_SIZE) {
        // The payload of a packet, as the proxy hands it to these readers.
        Bytes payload(bytes.begin() + RUD_HEADER_SIZE, bytes.end());
        CheckFanOut(payload);
        CheckTokenizer(payload);
    }
    return 0;
}
