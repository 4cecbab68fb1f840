#pragma once

#include "sql/tds/command.h"

#include <QtCore/QByteArray>

namespace vintrell::tds::detail {

constexpr quint16 ProcIdExecuteSql = 10;

enum TransactionRequest : quint16 { TmBegin = 5, TmCommit = 7, TmRollback = 8 };

/// ALL_HEADERS with the transaction descriptor header, the form every request carries.
QByteArray allHeaders(quint64 transactionDescriptor);
QByteArray encodeSqlBatch(const QString &text, quint64 transactionDescriptor);
/// sp_executesql with the statement, the parameter declarations and the parameters.
/// Throws `core::ArgumentError` when a parameter's value does not fit its type.
QByteArray encodeExecuteSql(const SqlCommand &command, quint64 transactionDescriptor);
QByteArray encodeTransaction(TransactionRequest request, quint64 transactionDescriptor);
/// The declaration of a parameter in sp_executesql's list ("@id int", "@name nvarchar(max)").
QString declarationOf(const SqlParameter &parameter);

} // namespace vintrell::tds::detail
