# The two commands of the README.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bench build install clean

install:
	bash scripts/install.sh

build: install
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run-desktop.sh $(BUILD)

test: build
	bash scripts/test-all.sh $(BUILD)

bench: build
	bash bench/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
