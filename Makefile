# Front door. `make demo` starts the demonstration program; `make test` runs everything.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
TREES := native sanitize win64 win32

.PHONY: demo test build bench fuzz dist deb setup setup-native clean $(addprefix build-,$(TREES))

setup:
	bash scripts/setup all

setup-native:
	bash scripts/setup native

$(addprefix build-,$(TREES)): build-%:
	cmake --preset $* >/dev/null
	cmake --build build/$* -j $(JOBS)

build: setup
	$(MAKE) --no-print-directory $(addprefix build-,$(TREES))

test: build
	bash scripts/run-benchmarks smoke
	bash scripts/run-tests $(TREES)

bench: build
	bash scripts/run-benchmarks full

fuzz: setup
	$(MAKE) --no-print-directory build-sanitize
	bash scripts/fuzz long

demo: setup-native
	bash scripts/demo

dist: build
	bash scripts/dist

# dist/reclink_VERSION_ARCH.deb from the native tree.
deb: setup
	$(MAKE) --no-print-directory build-native
	bash scripts/deb build/native dist

clean:
	rm -rf build dist
