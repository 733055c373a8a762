export type ScreenState = 'checking' | 'install' | 'installing' | 'pending' | 'updating' | 'ready' | 'error';

export interface UpdateStatus {
  latest: number;
  local: number;
  needs_install: boolean;
  pending: number;
}

export interface ProgressPayload {
  patch_id: number;
  description: string;
  percent: number;
}

export interface ScreenModel {
  screenState: ScreenState;
  lastStatus: UpdateStatus | null;
  progressPercent: number;
  statusText: string;
}

export const TEXT_CHECKING = 'Verificando...';
export const TEXT_NOT_FOUND = 'Cliente não encontrado.';
export const TEXT_READY = 'Pronto para jogar!';

export function pendingText(pending: number): string {
  return `${pending} atualização(ões) disponível(is)`;
}

export const ERROR_PREFIX = {
  check: 'Erro: ',
  install: 'Erro na instalação: ',
  update: 'Erro ao atualizar: ',
  launch: 'Erro ao iniciar jogo: ',
} as const;

export function initialModel(): ScreenModel {
  return { screenState: 'checking', lastStatus: null, progressPercent: 0, statusText: TEXT_CHECKING };
}

export interface ActionLook {
  label: string;
  enabled: boolean;
  lookClass: string | null;
}

export const ACTION_LOOK: Record<ScreenState, ActionLook> = {
  checking: { label: 'Verificando...', enabled: false, lookClass: null },
  install: { label: 'Instalar Cliente', enabled: true, lookClass: 'action-install' },
  installing: { label: 'Instalando...', enabled: false, lookClass: null },
  pending: { label: 'Atualizar', enabled: true, lookClass: null },
  updating: { label: 'Atualizando...', enabled: false, lookClass: null },
  ready: { label: 'Iniciar Jogo', enabled: true, lookClass: 'action-play' },
  error: { label: 'Tentar Novamente', enabled: true, lookClass: 'action-error' },
};

export function actionClassName(state: ScreenState): string {
  const look = ACTION_LOOK[state].lookClass;
  return look ? `action-btn ${look}` : 'action-btn';
}

// The version badge shows only a level that was actually installed.
export function badgeText(status: UpdateStatus | null): string | null {
  if (!status || !(status.local > 0)) return null;
  return `v${status.local}`;
}

// The outcome of a successful check, first matching rule wins.
export function afterCheck(model: ScreenModel, r: UpdateStatus): ScreenModel {
  const base = { ...model, lastStatus: r };
  if (r.needs_install) return { ...base, screenState: 'install', statusText: TEXT_NOT_FOUND, progressPercent: 0 };
  if (r.pending === 0) return { ...base, screenState: 'ready', statusText: TEXT_READY, progressPercent: 100 };
  return { ...base, screenState: 'pending', statusText: pendingText(r.pending), progressPercent: 0 };
}
