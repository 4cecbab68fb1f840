#include "engine/script/scriptwriter.h"

#include "engine/plentorexception.h"

#include <QtCore/QIODevice>

#include <utility>

namespace vintrell::engine {

namespace {

// Large enough that the device sees few writes, small enough that a script never sits in memory.
constexpr qsizetype FlushAt = 1 << 16;

} // namespace

ScriptWriter::ScriptWriter(QIODevice *device, QByteArray terminator)
    : m_device(device), m_terminator(std::move(terminator))
{
}

// What is left unflushed on a failure stays unwritten: the owner deletes the unfinished file.
ScriptWriter::~ScriptWriter() = default;

void ScriptWriter::WriteLine(QStringView line, const core::CancellationToken &token)
{
    token.throwIfCancellationRequested();
    m_buffer += line.toUtf8();
    m_buffer += m_terminator;
    if (m_buffer.size() >= FlushAt)
        Flush();
}

void ScriptWriter::WriteUtf8Line(std::string_view line, const core::CancellationToken &token)
{
    token.throwIfCancellationRequested();
    m_buffer.append(line.data(), qsizetype(line.size()));
    m_buffer += m_terminator;
    if (m_buffer.size() >= FlushAt)
        Flush();
}

void ScriptWriter::Flush()
{
    if (m_buffer.isEmpty())
        return;
    if (m_device->write(m_buffer) != m_buffer.size())
        throw PlentorException(QStringLiteral("Plentor could not write the fill script: ") + m_device->errorString() +
                               u'.');
    m_buffer.clear();
    if (m_firstWrite)
        std::exchange(m_firstWrite, nullptr)();
}

} // namespace vintrell::engine
