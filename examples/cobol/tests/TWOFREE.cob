*>******************************************************************************
*> TWOFREE - free format: an order file and a stock file open at once, each with
*> its own copy of the call items (RL- for the orders, INV- for the stock), and
*> the order file opened a second time through a lone position block (AGAIN-,
*> from RLPOS.cpy) that shares the RL- items. Compiled with -D COMP5 it takes the
*> COMP-5 items of RLCALL5.cpy instead of RLCALL.cpy.
*>
*> The data files, made empty before each run:
*>   recman create orders.dat --record 20 --key 0,6 --key 6,6,dup
*>   recman create stock.dat --record 14 --key 0,6
*>
*> The program books three orders against the stock, walking the orders in item
*> order while it reads and updates the stock; it is refused an update through
*> the second open of the order file after the first changed the record. It ends
*> with RETURN-CODE 0 only if every call did as expected.
*>******************************************************************************
identification division.
program-id. TWOFREE.

data division.
working-storage section.
copy RLCODES.
>>IF COMP5 DEFINED
copy RLCALL5.
copy RLCALL5 replacing leading ==RL-== by ==INV-==.
>>ELSE
copy RLCALL.
copy RLCALL replacing leading ==RL-== by ==INV-==.
>>END-IF
copy RLPOS replacing leading ==RL-== by ==AGAIN-==.

01  order-record.
    05  order-number         pic 9(6).
    05  order-item           pic x(6).
    05  order-quantity       pic 9(8).
01  stock-record.
    05  stock-item           pic x(6).
    05  stock-quantity       pic 9(8).

01  step-name                pic x(40).
01  failure-count            binary-long value 0.
01  shown-status             pic zzzz9.
01  booked-count             binary-long value 0.

procedure division.
main-program.
    move "open orders.dat" to step-name
    move spaces to rl-key-buffer
    move "orders.dat" to rl-key-buffer
    move 0 to rl-data-length
    move rl-mode-normal to rl-key-number
    move rl-op-open to rl-operation
    perform call-orders
    move "open orders.dat again" to step-name
    move rl-op-open to rl-operation
    perform call-orders-again
    move "open stock.dat" to step-name
    move spaces to inv-key-buffer
    move "stock.dat" to inv-key-buffer
    move 0 to inv-data-length
    move rl-mode-normal to inv-key-number
    move rl-op-open to inv-operation
    perform call-stock
    if failure-count = 0
        perform store-samples
        perform book-orders
        perform check-stock
        perform changed-since-read
        perform close-all
    end-if
    if failure-count = 0
        display "TWOFREE: every call gave the expected status"
        move 0 to return-code
    else
        move 1 to return-code
    end-if
    stop run.

store-samples.
    move "insert stock" to step-name
    move "BOLT  00000100" to stock-record
    perform insert-stock
    move "NUT   00000050" to stock-record
    perform insert-stock
    move "insert of an item present" to step-name
    move "BOLT  00000001" to stock-record
    move length of stock-record to inv-data-length
    move rl-op-insert to inv-operation
    perform call-stock-raw
    if not inv-duplicate-key
        perform report-stock-status
    end-if
    move "insert order" to step-name
    move "000001BOLT  00000030" to order-record
    perform insert-order
    move "000002NUT   00000010" to order-record
    perform insert-order
    move "000003BOLT  00000005" to order-record
    perform insert-order.

insert-stock.
    move length of stock-record to inv-data-length
    move 0 to inv-key-number
    move rl-op-insert to inv-operation
    perform call-stock.

insert-order.
    move length of order-record to rl-data-length
    move 0 to rl-key-number
    move rl-op-insert to rl-operation
    perform call-orders.

*> Orders in item order (key 1); for each, the stock item is read and updated
*> in the other file, which leaves the order file's position where it was.
book-orders.
    move "walk orders by item" to step-name
    move length of order-record to rl-data-length
    move 1 to rl-key-number
    move rl-op-get-first to rl-operation
    perform call-orders-raw
    perform until not rl-success or booked-count > 3
        add 1 to booked-count
        move "read stock item" to step-name
        move spaces to inv-key-buffer
        move order-item to inv-key-buffer
        move length of stock-record to inv-data-length
        move 0 to inv-key-number
        move rl-op-get-equal to inv-operation
        perform call-stock
        subtract order-quantity from stock-quantity
        move "update stock item" to step-name
        move rl-op-update to inv-operation
        perform call-stock
        move "walk orders by item" to step-name
        move rl-op-get-next to rl-operation
        perform call-orders-raw
    end-perform
    if not rl-end-of-file or booked-count not = 3
        perform report-order-status
    end-if.

*> From the last item backward: NUT 40, BOLT 65, then nothing before.
check-stock.
    move "stock from the last" to step-name
    move length of stock-record to inv-data-length
    move 0 to inv-key-number
    move rl-op-get-last to inv-operation
    perform call-stock
    if stock-record not = "NUT   00000040"
        perform report-wrong-stock
    end-if
    move rl-op-get-previous to inv-operation
    perform call-stock
    if stock-record not = "BOLT  00000065"
        perform report-wrong-stock
    end-if
    move "stock before the first" to step-name
    perform call-stock-raw
    if not inv-end-of-file
        perform report-stock-status
    end-if.

*> Order 2 read through both opens; the second one changes it, and then the
*> first one's update is refused: the record changed since it read it.
changed-since-read.
    move "read order 2" to step-name
    move spaces to rl-key-buffer
    move "000002" to rl-key-buffer
    move length of order-record to rl-data-length
    move 0 to rl-key-number
    move rl-op-get-equal to rl-operation
    perform call-orders
    move "read order 2 again" to step-name
    perform call-orders-again
    move "update order 2 again" to step-name
    move 12 to order-quantity
    move rl-op-update to rl-operation
    perform call-orders-again
    move "update order 2 after the change" to step-name
    move 11 to order-quantity
    perform call-orders-raw
    if not rl-conflict
        perform report-order-status
    end-if
    move "order 2 as changed" to step-name
    move "000002" to rl-key-buffer
    move length of order-record to rl-data-length
    move rl-op-get-equal to rl-operation
    perform call-orders
    if order-quantity not = 12
        perform report-failure
    end-if
    move "get equal of an order not present" to step-name
    move "000009" to rl-key-buffer
    perform call-orders-raw
    if not rl-key-not-found
        perform report-order-status
    end-if.

close-all.
    move "close" to step-name
    move rl-op-close to rl-operation inv-operation
    perform call-orders
    move rl-op-close to rl-operation
    perform call-orders-again
    perform call-stock.

*> A call that must succeed; the -raw forms leave the status to the caller.
call-orders.
    perform call-orders-raw
    if not rl-success
        perform report-order-status
    end-if.

call-orders-raw.
    call "_BTRV" using rl-operation rl-status rl-position-block order-record rl-data-length rl-key-buffer rl-key-number
        returning rl-result
    end-call
    perform check-order-result.

*> The second open of the order file: its own position block, the RL- items.
call-orders-again.
    call "_BTRV" using rl-operation rl-status again-position-block order-record rl-data-length rl-key-buffer rl-key-number
        returning rl-result
    end-call
    perform check-order-result
    if not rl-success
        perform report-order-status
    end-if.

check-order-result.
    if rl-result not = rl-status
        display "TWOFREE: result differs from the status"
        perform report-failure
    end-if.

call-stock.
    perform call-stock-raw
    if not inv-success
        perform report-stock-status
    end-if.

call-stock-raw.
    call "_BTRV" using inv-operation inv-status inv-position-block stock-record inv-data-length inv-key-buffer inv-key-number
        returning inv-result
    end-call
    if inv-result not = inv-status
        display "TWOFREE: result differs from the status"
        perform report-failure
    end-if.

report-order-status.
    move rl-status to shown-status
    display "TWOFREE: " function trim (step-name) ": status " shown-status
    perform report-failure.

report-stock-status.
    move inv-status to shown-status
    display "TWOFREE: " function trim (step-name) ": status " shown-status
    perform report-failure.

report-wrong-stock.
    display "TWOFREE: " function trim (step-name) ": record [" stock-record "]"
    perform report-failure.

report-failure.
    add 1 to failure-count
    display "TWOFREE: failed: " function trim (step-name).
